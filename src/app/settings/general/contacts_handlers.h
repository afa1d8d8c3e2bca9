// The handlers behind the contacts page: the address book (its size, the
// first 50 matches of the search, stop suggesting an address with its
// Undo, the rebuild from the mail history) and the contact servers (added,
// synchronised, removed), each reported in the window's notice.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/general/prefs_controller.h"
#include "app/texts/language.h"
#include "core/records/oauth.h"
#include "core/storage/features/contacts.h"

namespace kelv::app::settings::general {

inline constexpr int kShownContacts = 50;

// The contacts whose name and address, one space between them, hold the
// folded search text, in the address book's order; all for an empty text.
// They point into `all`, which a book of a hundred thousand cards makes too
// large to copy on the window's thread at each keystroke.
std::vector<const core::storage::Contact*> contact_matches(const std::vector<core::storage::Contact>& all,
                                                           const std::string& query);
// The names of the books a contact comes from, as its row shows them: the
// phone, a server's label, or the words for an unknown server.
std::vector<std::string> book_labels(texts::Lang lang, const core::storage::Contact& contact,
                                     const std::vector<core::records::Source>& sources);

// Takes every contact with exactly that address out of the loaded book;
// the display text of the first one taken (its name, else its address),
// or nothing when none was there.
std::optional<std::string> remove_listed_contact(std::vector<core::storage::Contact>& all, const std::string& email);

// A contact server's status line in the language `lang` (1 English, 2
// German, else French): its user name, " · ", then its last error, or how
// many addresses its last synchronisation read and when ("never" before
// the first).
std::string contact_server_detail(const core::records::Source& source, std::uint8_t lang);
// The second line of a contact's row: the address first when the contact
// has a name, then what is known of it (sent, received, where it comes
// from), joined with " · ".
std::string contact_details(texts::Lang lang, const core::storage::Contact& contact,
                            const std::vector<core::records::Source>& sources);
// The upper-cased first character of the name, else of the address.
std::string contact_initials(const core::storage::Contact& contact);

void install_contacts_handlers(PrefsController& prefs);
void install_contacts_view(SettingsWindow& window);

}  // namespace kelv::app::settings::general
