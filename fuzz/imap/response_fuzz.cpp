// Server bytes → framer (fed in chunks whose sizes come from the input) →
// response parser → typed FETCH items → message-list rows.
#include <cstdint>
#include <string_view>

#include "core/mail/imap/protocol/framing.h"
#include "core/mail/imap/protocol/parser.h"
#include "core/mail/imap/summary.h"

using namespace kelv::core::mail::imap;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  FramingLimits lim;
  lim.max_line = 8 * 1024;
  lim.max_literal = 16 * 1024;
  lim.max_response = 64 * 1024;
  ResponseFramer framer(lim);
  // Chunks are 1 to 97 bytes, so p advances: a first byte of 200 gives 1 + 200 % 97 = 7. The cast
  // keeps bytes above 0x7F from giving a negative remainder.
  std::size_t chunk = size ? 1 + static_cast<unsigned char>(in[0]) % 97 : 1;
  for (std::size_t p = 0; p < size; p += chunk) {
    framer.feed(in.substr(p, chunk));
    for (;;) {
      auto next = framer.next();
      if (!next || !*next) break;
      auto r = parse_response(**next);
      if (!r) continue;
      if (auto* u = std::get_if<Untagged>(&*r))
        if (auto* f = std::get_if<FetchResponse>(u)) (void)summaries_from_fetches("INBOX", {f->item});
    }
    // The inner loop ends both on an error and when no complete response is ready; asking again
    // tells them apart, and only an error stops the feeding.
    if (!framer.next()) break;
  }
  return 0;
}
