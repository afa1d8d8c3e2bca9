/*
 * Picks the catalogue texts of a received package in the requested language, by a fixed key, by a
 * code or by filling a value into a text. A code is the position of its key in a local table,
 * found with same_code, and one that matches no position takes the text after the loop. No state
 * is kept, so the calls need no order.
 */
#include "app/texts/package_texts.h"

#include "app/texts/builders.h"
#include "app/texts/catalogue.h"

namespace kelv::app::texts {

std::string package_check_title(Lang lang, double code) {
  static constexpr TextKey kTitles[] = {
      TextKey::PackageTexts_check_altered,
      TextKey::PackageTexts_check_unsigned,
      TextKey::PackageTexts_check_invalid_signature,
  };
  // The bound must follow the length of kTitles, and the order of the keys is the meaning of the
  // code: 2 gives the invalid-signature title, 3 leaves the loop.
  for (int c = 0; c < 3; ++c) {
    if (same_code(code, c)) return std::string(text(kTitles[c], lang));
  }
  return std::string(text(TextKey::PackageTexts_check_sent_by_you, lang));
}

std::string package_check_detail(Lang lang, double code) {
  static constexpr TextKey kDetails[] = {
      TextKey::PackageTexts_detail_altered,
      TextKey::PackageTexts_detail_unsigned,
      TextKey::PackageTexts_detail_invalid_signature,
      TextKey::PackageTexts_detail_own_identity,
      TextKey::PackageTexts_detail_trusted_key,
      TextKey::PackageTexts_detail_trusted_other_address,
  };
  // Code 4 gives the trusted-key detail; 6, -1 or 0.5 matches no position and gives the
  // embedded-key one.
  for (int c = 0; c < 6; ++c) {
    if (same_code(code, c)) return std::string(text(kDetails[c], lang));
  }
  return std::string(text(TextKey::PackageTexts_detail_embedded_key, lang));
}

std::string verified_sender_text(Lang lang, std::string_view signer) {
  return format(TextKey::PackageTexts_verified_sender, lang, signer);
}

std::string unverified_sender_text(Lang lang, std::string_view signer) {
  return format(TextKey::PackageTexts_unverified_sender, lang, signer);
}

std::string not_a_recipient_text(Lang lang) {
  return std::string(text(TextKey::SharedTexts_package_not_for_you_error, lang));
}

std::string legacy_package_text(Lang lang) { return std::string(text(TextKey::PackageTexts_legacy_package, lang)); }

std::string deferred_package_text(Lang lang, std::string_view size) {
  return format(TextKey::PackageTexts_deferred_package, lang, size);
}

std::string files_count_text(Lang lang, int count) {
  return count_text(lang, count, TextKey::PackageTexts_files_one, TextKey::PackageTexts_files_many);
}

std::string default_package_name(Lang lang, int count) {
  return format(TextKey::PackageTexts_default_name, lang, count);
}

}  // namespace kelv::app::texts
