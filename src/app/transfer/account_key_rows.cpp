#include "app/transfer/account_key_rows.h"

#include <algorithm>

#include "app/helpers/date_texts.h"
#include "core/api/directory/rfc3339.h"

namespace kelv::app::transfer {

namespace {

bool is_space(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ascii_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace

std::string fingerprint_tail_groups(std::string_view text) {
  std::string packed;
  for (char c : text) {
    if (!is_space(static_cast<unsigned char>(c))) packed.push_back(c);
  }
  if (packed.size() > 16) packed.erase(0, packed.size() - 16);
  std::string out;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    if (i > 0 && i % 4 == 0) out.push_back(' ');
    out.push_back(packed[i]);
  }
  return out;
}

int key_backup_state(std::optional<bool> copy_kept, bool key_on_device, bool copy_stale) {
  if (!copy_kept) return 0;
  if (*copy_kept) return key_on_device && copy_stale ? 4 : 1;
  return key_on_device ? 2 : 3;
}

std::vector<KeyAddress> key_addresses(const core::records::AccountView& view) {
  std::vector<KeyAddress> out;
  for (const auto& a : view.addresses) {
    bool covered = false;
    if (view.key) {
      covered = std::any_of(view.key->emails.begin(), view.key->emails.end(),
                            [&](const std::string& e) { return same_ascii_case(e, a.email); });
    }
    out.push_back({a.email, covered});
  }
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
      if (auto t = core::api::directory::parse_rfc3339_unix(*p.retiredAt)) {
        group.date = helpers::format_long_date(*t, lang);
        break;
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace kelv::app::transfer
