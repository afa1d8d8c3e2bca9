/*
 * Turns the core's answers about account keys into plain values for the key section: shortened
 * fingerprints, a backup state, address rows and old keys gathered by account key. The functions
 * stand apart, share no state and leave their inputs unchanged.
 */
#include "app/transfer/account_key_rows.h"

#include <algorithm>

#include "app/texts/date_texts.h"
#include "app/helpers/folding.h"
#include "core/api/directory/rfc3339.h"

namespace kelv::app::transfer {

std::string fingerprint_tail_groups(std::string_view text) {
  // The grouping rule is the one every fingerprint on the account pages
  // follows; the own key is recognised by its tail, so only the last 16
  // characters go through it.
  std::string packed = helpers::key_fingerprint_groups(text);
  std::erase(packed, ' ');
  std::size_t start = packed.size();
  for (int kept = 0; start > 0 && kept < 16;) {
    --start;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so the cut falls
    // before a whole character. Twenty ASCII characters leave start at 4; ten leave it at 0, and
    // the text stays whole.
    if ((static_cast<unsigned char>(packed[start]) & 0xC0) != 0x80) ++kept;
  }
  return helpers::key_fingerprint_groups(std::string_view(packed).substr(start));
}

ui::KeyBackupState key_backup_state(std::optional<bool> copy_kept, bool key_on_device, bool copy_stale) {
  if (!copy_kept) return ui::KeyBackupState::Unknown;
  // A stale copy counts only when the key is on this device; otherwise a kept copy reads as Kept,
  // stale or not.
  if (*copy_kept) return key_on_device && copy_stale ? ui::KeyBackupState::StaleCopy : ui::KeyBackupState::Kept;
  return key_on_device ? ui::KeyBackupState::NoCopy : ui::KeyBackupState::NoCopyKeyElsewhere;
}

std::vector<KeyAddress> key_addresses(const core::api::directory::KeyStatus& status) {
  std::vector<KeyAddress> out;
  out.reserve(status.addresses.size());
  for (const auto& row : status.addresses) out.push_back({row.email, row.covered});
  return out;
}

std::vector<OldKeyGroup> group_old_keys(const std::vector<core::kelvpass::IdentityPublicView>& identities,
                                        const std::vector<core::records::PreviousKeyView>& previous,
                                        std::uint8_t lang) {
  std::vector<OldKeyGroup> groups;
  for (const auto& id : identities) {
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const OldKeyGroup& g) { return g.key == id.account_key_fingerprint; });
    if (it != groups.end()) {
      it->fingerprints.push_back(id.fingerprint);
      continue;
    }
    OldKeyGroup group;
    group.key = id.account_key_fingerprint;
    group.address = id.email;
    group.fingerprints.push_back(id.fingerprint);
    for (const auto& p : previous) {
      if (p.ed25519 != id.bundle.signing.ed25519 || !p.retiredAt) continue;
      // A time that does not parse leaves the search running, so a later entry for the same key
      // can still give the date; with none, it stays empty.
      if (auto t = core::api::directory::parse_rfc3339_unix(*p.retiredAt)) {
        group.date = texts::format_long_date(*t, lang);
        break;
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace kelv::app::transfer
