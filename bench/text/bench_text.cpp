// Figures of the text foundations, one "name value unit" line each:
// RFC 2047 decoding of realistic headers and of a hostile one, HTML to
// index text and format=flowed decoding throughput. Inputs are generated
// here, deterministically.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/text/base64.h"
#include "base/text/charsets.h"
#include "base/text/flowed.h"
#include "base/text/index_text.h"

namespace text = kelv::base::text;

namespace {

using Clock = std::chrono::steady_clock;

// Times the text decoders in four independent blocks of main, which share no state. Each block
// builds its input before starting the clock, so generation is not counted. The decoded output is
// then checked for emptiness, which keeps the work observable to the optimiser and turns an empty
// result into exit code 1.
double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// The fixed seed and the plain remainders, instead of a library distribution, give the same
// headers with every standard library.
std::vector<std::string> realistic_headers(std::size_t n) {
  std::mt19937 rng(7);
  const std::vector<std::string> plain = {"Re: Budget 2024", "Meeting notes", "Invoice #4411 from ACME Corp",
                                          "Your order has shipped", "Weekly digest"};
  // The last letter of the fifth word is a separate literal because a hex escape takes every hex
  // digit that follows: "\x9Fe" would be read as one escape.
  const std::vector<std::string> words = {"Caf\xC3\xA9", "r\xC3\xA9union", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                          "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "Gr\xC3\xBC\xC3\x9F" "e",
                                          "na\xC3\xAFve"};
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (rng() % 4) {
      case 0: out.push_back(plain[rng() % plain.size()]); break;
      case 1: {
        std::string h = "Re: ";
        // Decoders drop the white space between neighbouring encoded words, here the folded line
        // break. The space that must survive is therefore encoded inside each word.
        for (int k = 0; k < 3; ++k) h += "=?UTF-8?B?" + text::base64_encode(words[rng() % words.size()] + " ") + "?=\r\n ";
        h += "tail";
        out.push_back(std::move(h));
        break;
      }
      case 2:
        out.push_back("=?iso-8859-1?Q?Caf=E9_cr=E8me_br=FBl=E9e?= et =?iso-8859-1?Q?g=E2teau?=");
        break;
      default:
        out.push_back("\"=?windows-1251?B?z/Do4uXy?=\" <ivan@example.ru>, =?koi8-r?B?8NLJ18XU?= <x@example.ru>");
    }
  }
  return out;
}

// Appends whole blocks, so the result may pass the target by less than one block. The bare "<" in
// the script is there to be met by the tag handling.
std::string sample_html(std::size_t target) {
  const std::string block =
      "<div class=\"row\"><p style=\"color:#333\">Bonjour&nbsp;! Votre commande n&#176; 4411 de 129,90&euro; "
      "(USD 140) est exp&eacute;di&eacute;e.</p><script>var x = 1 < 2;</script><a href=\"https://example.com/"
      "track?id=1\">Suivre le colis</a> &amp; <b>merci</b> &#x2014; l'&eacute;quipe</div>\n"
      "<style>.row { margin: 0 }</style><table><tr><td>Total</td><td>30 EUR</td></tr></table>\n";
  std::string out;
  while (out.size() < target) out += block;
  return out;
}

// The paragraph is 40 times 33 bytes, 1,320 in all, far beyond a usual mail line. It is encoded
// once plain and once quoted, followed by a signature separator, and only that encoded text is
// repeated.
std::string sample_flowed(std::size_t target) {
  std::string para;
  for (int i = 0; i < 40; ++i) para += "lorem ipsum dolor sit amet caf\xC3\xA9 ";
  const std::string encoded = text::flowed_encode(para + "\n> " + para + "\n\n-- \nsig\n");
  std::string out;
  while (out.size() < target) out += encoded + "\r\n";
  return out;
}

}  // namespace

int main() {
  {
    const auto headers = realistic_headers(10000);
    std::size_t bytes = 0;
    for (const auto& h : headers) bytes += h.size();
    std::size_t sink = 0;
    const auto t0 = Clock::now();
    for (const auto& h : headers) sink += text::decode_header_words(h).size();
    const double s = seconds_since(t0);
    std::printf("rfc2047_decode_10000_headers %.2f ms\n", s * 1e3);
    // Throughput counts encoded input bytes in decimal megabytes: 500,000 bytes in 0.002 s give
    // 250 MB/s.
    std::printf("rfc2047_decode_throughput %.1f MB/s\n", bytes / s / 1e6);
    if (sink == 0) return 1;
  }
  {
    // Each 7-byte piece opens an encoded word and none closes it, which makes about 149,800
    // openers. A decoder that searched to the end of the text from each one would take quadratic
    // time.
    std::string hostile;
    while (hostile.size() < (1u << 20)) hostile += "=?a?b?x";
    auto t0 = Clock::now();
    const auto out = text::decode_header_words(hostile);
    std::printf("rfc2047_hostile_1mib_unclosed %.2f ms\n", seconds_since(t0) * 1e3);
    // Now a closer exists, but only at the very end, so a shortcut for text without any closer no
    // longer applies.
    hostile += "?=";
    t0 = Clock::now();
    const auto out2 = text::decode_header_words(hostile);
    std::printf("rfc2047_hostile_1mib_one_closer %.2f ms\n", seconds_since(t0) * 1e3);
    if (out.empty() || out2.empty()) return 1;
  }
  {
    const std::string html = sample_html(16u << 20);
    const auto t0 = Clock::now();
    const auto out = text::html_to_index_text(html);
    const double s = seconds_since(t0);
    std::printf("html_to_index_text_throughput %.1f MB/s\n", html.size() / s / 1e6);
    if (out.empty()) return 1;
  }
  {
    const std::string flowed = sample_flowed(16u << 20);
    const auto t0 = Clock::now();
    // The input is the encoder's own output, so this measures well-formed text only.
    const auto out = text::flowed_decode(flowed, false);
    const double s = seconds_since(t0);
    std::printf("flowed_decode_throughput %.1f MB/s\n", flowed.size() / s / 1e6);
    if (out.empty()) return 1;
  }
  return 0;
}
