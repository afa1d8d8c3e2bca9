/*
 * Flattens the devices of every address into one list, in the order given. The grouped fingerprint
 * serves twice: as the key that finds duplicates and as the entry's fallback text.
 */
#include "app/devices/linked_devices.h"

#include <algorithm>
#include <string>

#include "app/helpers/folding.h"
#include "app/helpers/trim.h"

namespace kelv::app::devices {

std::vector<helpers::DeviceEntry> linked_device_entries(const core::records::AccountView& view) {
  std::vector<helpers::DeviceEntry> entries;
  std::vector<std::string> seen;
  for (const auto& address : view.addresses) {
    for (const auto& device : address.devices) {
      std::string grouped = helpers::key_fingerprint_groups(device.fingerprint);
      // Only fingerprints are compared, so two devices without one both stay, even under the same
      // label.
      if (!grouped.empty()) {
        if (std::find(seen.begin(), seen.end(), grouped) != seen.end()) continue;
        seen.push_back(grouped);
      }
      const auto label = helpers::trim_whitespace(device.label);
      if (label.empty() && grouped.empty()) continue;
      helpers::DeviceEntry entry;
      if (!label.empty()) entry.name = std::string(label);
      // seen holds its own copy, so grouped can be moved from.
      entry.fallback = std::move(grouped);
      entries.push_back(std::move(entry));
    }
  }
  return entries;
}

}  // namespace kelv::app::devices
