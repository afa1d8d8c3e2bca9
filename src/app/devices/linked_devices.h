// The linked-devices list of the devices page, computed from the account
// view of the maker's directory without Qt.
#pragma once

#include <vector>

#include "app/helpers/names.h"
#include "core/records/directory.h"

namespace kelv::app::devices {

// One entry per device key the directory lists under the account's
// addresses, in the order the directory gives them; a key listed under
// several addresses comes once, where it is first listed. An entry is
// named by the device's label (trimmed) when it has one; its fallback is
// the key's whole fingerprint in groups of four, never a shortened one: a
// tail of a fingerprint is a short id anyone can forge. The directory says
// nothing of a device's kind, so no entry carries kind words. A device
// with neither a label nor a fingerprint has nothing to show and is left
// out.
std::vector<helpers::DeviceEntry> linked_device_entries(const core::records::AccountView& view);

}  // namespace kelv::app::devices
