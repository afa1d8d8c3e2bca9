// A token tree → BODYSTRUCTURE, then the structure-driven readers.
#include <cstdint>
#include <string_view>

#include "core/mail/imap/protocol/bodystructure.h"
#include "core/mail/imap/summary.h"

using namespace kelv::core::mail::imap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  // The first NUL byte divides the input: the token tree before it, the body bytes after it.
  // Without one, split is npos, so substr(0, split) keeps the whole input as structure and body
  // stays empty.
  auto split = in.find('\0');
  std::string_view structure = in.substr(0, split);
  std::string_view body = split == std::string_view::npos ? std::string_view() : in.substr(split + 1);
  Tokenizer t(structure);
  auto v = t.value();
  if (!v) return 0;
  auto b = parse_bodystructure(*v);
  if (!b) return 0;
  (void)has_attachment_part(*b);
  (void)snippet_from_fetch(body, &*b);
  return 0;
}
