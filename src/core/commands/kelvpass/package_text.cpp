#include "core/commands/kelvpass/package_text.h"

#include "core/mail/text/unicode.h"
#include "core/records/base64.h"

namespace kelv::core::commands::kelvpass {

Result<std::vector<std::uint8_t>> decode_package_text(std::string_view text) {
  auto bytes = records::base64_decode(mail::text::trim_unicode_space(text));
  if (!bytes) return fail(CoreError::invalid(texts::coded(texts::CoreText::CommandsKelvpass_invalid_base64, bytes.error())));
  return std::move(*bytes);
}

CoreError as_plain_message(CoreError e) { return {ErrorKind::Message, std::move(e.what)}; }

}  // namespace kelv::core::commands::kelvpass
