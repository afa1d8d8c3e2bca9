#include "core/mail/mime/disposition_type.h"

#include "base/text/header_text.h"

namespace kelv::core::mail::mime {

std::string disposition_type(std::string_view field) {
  std::string_view t = field;
  // A final ";" ends nothing: the type is what stands before it.
  while (!t.empty() && t.back() == ';') t.remove_suffix(1);
  if (const auto semi = t.rfind(';'); semi != std::string_view::npos) t = t.substr(semi + 1);
  t = t.substr(0, t.find('/'));
  return base::text::ascii_lower(base::text::trim_ascii_space(t));
}

}  // namespace kelv::core::mail::mime
