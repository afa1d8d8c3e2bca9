// Reader texts of a received secure-transfer package: the verdict of its
// check and its explanation, the signer titles, the card notes and the
// file count.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

// 0 altered, 1 unsigned, 2 invalid signature, other sent by you.
std::string package_check_title(Lang lang, double code);
// 0 to 5 as the titles and the trusted cases; other: key from the package.
std::string package_check_detail(Lang lang, double code);
std::string verified_sender_text(Lang lang, std::string_view signer);
std::string unverified_sender_text(Lang lang, std::string_view signer);
std::string not_a_recipient_text(Lang lang);
std::string legacy_package_text(Lang lang);
std::string deferred_package_text(Lang lang, std::string_view size);
std::string files_count_text(Lang lang, int count);
// The name of a package of several files, without its extension:
// "kelvpass-", the count and "-fichiers" / "-files" / "-dateien".
std::string default_package_name(Lang lang, int count);

}  // namespace kelv::app::texts
