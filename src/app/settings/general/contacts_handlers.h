// The handlers behind the contacts page: the address book (its size, the
// first 50 matches of the search, stop suggesting an address with its
// Undo, the rebuild from the mail history) and the contact servers (added,
// synchronised, removed), each reported in the window's notice.
#pragma once

#include <string>
#include <vector>

#include "app/settings/general/prefs_controller.h"
#include "core/storage/features/contacts.h"

namespace kelv::app::settings::general {

inline constexpr int kShownContacts = 50;

// The contacts whose name or address holds the folded search text, in the
// address book's order; all of them for an empty text.
std::vector<core::storage::Contact> matching_contacts(const std::vector<core::storage::Contact>& all, const std::string& query);

void install_contacts_handlers(PrefsController& prefs);
void install_contacts_view(SettingsWindow& window);

}  // namespace kelv::app::settings::general
