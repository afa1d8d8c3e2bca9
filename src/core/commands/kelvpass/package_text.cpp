#include "core/commands/kelvpass/package_text.h"

#include "core/mail/text/values.h"

namespace kelv::core::commands::kelvpass {

Result<std::vector<std::uint8_t>> decode_package_text(std::string_view text, std::uint8_t) {
  auto bytes = mail::text::decode_base64_field(text);
  if (!bytes) return fail(bytes.error());
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

}  // namespace kelv::core::commands::kelvpass
