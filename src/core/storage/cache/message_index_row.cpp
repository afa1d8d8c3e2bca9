/*
 * Picks the sender text and the body text for a message's full-text row from parts that may each
 * be absent.
 */
#include "core/storage/cache/message_index_row.h"

#include "core/mail/text/index_text.h"

namespace kelv::core::storage {

std::string from_text_for_index(const std::optional<std::string>& name, const std::optional<std::string>& addr) {
  if (name && addr) return *name + " " + *addr;
  if (name) return *name;
  if (addr) return *addr;
  return {};
}

std::optional<std::string> body_for_index(const std::optional<std::string>& text,
                                          const std::optional<std::string>& html) {
  // An empty text body still counts as present, so the HTML is not used then.
  if (text) return text;
  if (html) return mail::text::html_to_index_text(*html);
  return std::nullopt;
}

}  // namespace kelv::core::storage
