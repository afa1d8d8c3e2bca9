/*
 * Decodes package text into a byte vector the caller owns, and rebuilds errors under the Message
 * kind with their text moved over unchanged.
 */
#include "core/commands/kelvpass/package_text.h"

#include "base/text/values.h"

namespace kelv::core::commands::kelvpass {

Result<std::vector<std::uint8_t>> decode_package_text(std::string_view text) {
  auto bytes = base::text::decode_base64_field(text);
  if (!bytes) return fail(bytes.error());
  return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

CoreError as_plain_message(CoreError e) { return {ErrorKind::Message, std::move(e.what)}; }

}  // namespace kelv::core::commands::kelvpass
