#include "core/commands/kelvpass/package_text.h"

#include "core/mail/text/unicode.h"
#include "core/records/base64.h"
#include "core/records/lang.h"

namespace kelv::core::commands::kelvpass {

Result<std::vector<std::uint8_t>> decode_package_text(std::string_view text, std::uint8_t lang) {
  auto bytes = records::base64_decode(mail::text::trim_unicode_space(text));
  if (!bytes)
    return fail(CoreError::invalid(records::pick(lang, "base64 invalide: ", "invalid base64: ", "Ungültiges Base64: ") +
                                   bytes.error()));
  return std::move(*bytes);
}

}  // namespace kelv::core::commands::kelvpass
