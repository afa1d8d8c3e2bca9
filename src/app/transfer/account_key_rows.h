// What the account key section shows, computed from the core's answers
// without Qt: the short form of a key's fingerprint, the state of the key
// copy kept by the service, the account's addresses under the current key
// and the old keys kept on this device, one entry per key.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/api/directory/account_key.h"
#include "core/kelvpass/identity_bundle.h"
#include "core/records/directory.h"

#include "app/ui/enums.h"

namespace kelv::app::transfer {

// White space (any Unicode white space) removed, the last 16 characters
// (Unicode scalar values; all when fewer), in groups of four joined by
// single spaces, as helpers::key_fingerprint_groups groups them.
std::string fingerprint_tail_groups(std::string_view text);

// The key copy's situation (see ui::KeyBackupState); `copy_kept` is absent
// when unknown.
ui::KeyBackupState key_backup_state(std::optional<bool> copy_kept, bool key_on_device, bool copy_stale);

struct KeyAddress {
  std::string address;
  bool covered = false;
  bool operator==(const KeyAddress&) const = default;
};
// The account's addresses as the key status lists them (the verified
// ones, in the account's order), each covered when the account key lists it.
std::vector<KeyAddress> key_addresses(const core::api::directory::KeyStatus& status);

struct OldKeyGroup {
  std::string key;      // the account-key fingerprint the identities share
  std::string address;  // of the group's first identity
  std::string date;     // the replacement day in the interface language, or empty
  std::vector<std::string> fingerprints;  // of the group's identities, in order
  bool operator==(const OldKeyGroup&) const = default;
};
// The identities of keys other than the current one, grouped by key in the
// order each key first occurs; the replacement day comes from the
// account's previous keys (by the first identity's Ed25519 key) when its
// time reads as RFC 3339.
std::vector<OldKeyGroup> group_old_keys(const std::vector<core::kelvpass::IdentityPublicView>& identities,
                                        const std::vector<core::records::PreviousKeyView>& previous,
                                        std::uint8_t lang);

}  // namespace kelv::app::transfer
