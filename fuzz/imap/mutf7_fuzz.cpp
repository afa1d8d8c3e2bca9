// Mailbox names in modified UTF-7: a name that decodes gives UTF-8, and the
// decoder reads back the name this entry encodes from that text (its own
// small encoder, shifting every run of characters outside printable ASCII
// and writing "&" as "&-"). A name that does not decode is shown as it is.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/text/charsets.h"
#include "core/mail/imap/protocol/mutf7.h"
#include "support/mutation_driver.h"

using namespace kelv::core::mail::imap;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {"&", "-", "&-", "&AOk-", "&APw-", "&2D3eAA-", "&2D0-", "&3gA-",
                                                  "&AGE-", "&,", "+", "/", "INBOX.", "\xc3\xa9", "\x80"};
  return t;
}

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// UTF-8 (valid, as the decoder gave it) into modified UTF-7.
std::string encode(std::string_view text) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
  std::string out;
  std::u16string run;
  auto flush = [&] {
    if (run.empty()) return;
    out += '&';
    std::uint32_t bits = 0;
    int nbits = 0;
    for (char16_t u : run) {
      bits = (bits << 16) | u;
      nbits += 16;
      while (nbits >= 6) {
        nbits -= 6;
        out += kAlphabet[(bits >> nbits) & 0x3F];
      }
    }
    if (nbits > 0) out += kAlphabet[(bits << (6 - nbits)) & 0x3F];
    out += '-';
    run.clear();
  };
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c <= 0x7E) {
      flush();
      out += c == '&' ? std::string("&-") : std::string(1, static_cast<char>(c));
      ++i;
      continue;
    }
    char32_t cp;
    std::size_t n;
    if (c < 0x80) {
      cp = c, n = 1;
    } else if (c < 0xE0) {
      cp = c & 0x1F, n = 2;
    } else if (c < 0xF0) {
      cp = c & 0x0F, n = 3;
    } else {
      cp = c & 0x07, n = 4;
    }
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += n;
    if (cp >= 0x10000) {
      run += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      run += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      run += static_cast<char16_t>(cp);
    }
  }
  flush();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  const auto decoded = decode_modified_utf7(name);
  const std::string shown = display_mailbox_name(name);
  if (!decoded) {
    check(shown == name);
    return 0;
  }
  check(shown == *decoded);
  check(kelv::base::text::is_valid_utf8(*decoded));
  const auto again = decode_modified_utf7(encode(*decoded));
  check(again && *again == *decoded);
  return 0;
}
