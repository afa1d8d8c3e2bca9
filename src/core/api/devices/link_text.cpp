/*
 * Writes and reads the text of device links and draws a text as a PNG QR code by way of an SVG; no
 * state is kept between calls. Text without the link prefix is not an error but becomes a typed
 * code. The parser checks neither the id nor the base it extracts: join_device_link does that
 * before it uses them.
 */
#include "core/api/devices/link_text.h"

#include <qrencode.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "core/api/api_config.h"
#include "core/crypto/base64.h"
#include "core/raster/svg.h"
#include "base/text/small_text.h"
#include "base/text/hex_digit.h"

namespace kelv::core::api::devices {

using kelv::base::text::hex_digit_value;

namespace {

// UTF-8 with invalid sequences replaced by U+FFFD.
std::string valid_utf8(const std::string& bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // The top bits of the lead byte give the length: 0xC3 shifted right by 5 is 6, so 2 bytes. A
    // stray continuation byte such as 0x80 fits no pattern and gives 0, which counts as invalid.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= bytes.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(bytes[i + k]) >> 6) == 2;
    if (ok && len > 1) {
      const auto c1 = static_cast<unsigned char>(bytes[i + 1]);
      // Overlong forms, surrogates and values past U+10FFFF.
      ok = !(len == 2 && c < 0xC2) && !(len == 3 && c == 0xE0 && c1 < 0xA0) && !(len == 3 && c == 0xED && c1 >= 0xA0) &&
           !(len == 4 && c == 0xF0 && c1 < 0x90) && !(len == 4 && (c > 0xF4 || (c == 0xF4 && c1 >= 0x90)));
    }
    if (!ok) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a valid character right after the bad one survives: C3 41
      // becomes U+FFFD followed by "A".
      ++i;
      continue;
    }
    out.append(bytes, i, len);
    i += len;
  }
  return out;
}

// A malformed escape is kept as typed, and "+" stays a plus: "%2F%zz" gives "/%zz". UTF-8 is
// repaired only at the end, because one character may be spread over several escapes.
std::string percent_decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const int hi = hex_digit_value(s[i + 1]);
      const int lo = hex_digit_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return valid_utf8(out);
}

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string device_link_url(std::string_view link_id, std::string_view api_base) {
  while (!api_base.empty() && api_base.back() == '/') api_base.remove_suffix(1);
  std::string out(kDeviceLinkPrefix);
  out += link_id;
  if (api_base == kDefaultApiBaseUrl) return out;
  out += "?a=";
  out += base::text::percent_encode(api_base);
  return out;
}

ParsedDeviceLink parse_device_link(std::string_view text) {
  text = trim(text);
  if (!text.starts_with(kDeviceLinkPrefix)) return CodeText{std::string(text)};
  std::string_view rest = text.substr(kDeviceLinkPrefix.size());
  LinkText link;
  const auto q = rest.find('?');
  // Without a "?" q is npos, and substr then takes the whole rest as the id.
  link.link_id = std::string(rest.substr(0, q));
  if (q == std::string_view::npos) return link;
  std::string_view query = rest.substr(q + 1);
  // The first "a=" wins and other parameters are skipped, so "x=1&a=b" gives "b". A bare "a="
  // yields a base that is present but empty, which the joining code validates instead of falling
  // back to the configured address.
  while (true) {
    const auto amp = query.find('&');
    const std::string_view part = query.substr(0, amp);
    if (part.starts_with("a=")) {
      link.base = percent_decode(part.substr(2));
      break;
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return link;
}

Result<std::string> render_qr_png_data_url(std::string_view text) {
  // The encoder needs a zero-terminated string, which a string_view does not promise.
  const std::string input(text);
  // Cleared so that the reason read after a failure belongs to this call.
  errno = 0;
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString(input.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1),
                                                  QRcode_free);
  if (!code) {
    const std::string reason = errno == ERANGE ? "input data is too large" : std::strerror(errno);
    return fail(CoreError::message(base::texts::coded(base::texts::CoreText::ApiDevices_qr_code, reason)));
  }
  const int n = code->width;
  const int side = n + 8;
  // Rounded up so that each module is a whole number of pixels and the image reaches 220. For n =
  // 25, side is 33, s is 252 / 33 = 7 and px is 231.
  const int s = std::max(1, (220 + side - 1) / side);
  const int px = side * s;
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(px) + "\" height=\"" +
                    std::to_string(px) + "\" viewBox=\"0 0 " + std::to_string(px) + " " + std::to_string(px) +
                    "\" shape-rendering=\"crispEdges\"><rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>"
                    "<path fill=\"#0b1220\" d=\"";
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      // The lowest bit of a module's byte says whether it is dark; the other bits describe its
      // role in the symbol and are ignored.
      if (code->data[y * n + x] & 1) {
        svg += "M" + std::to_string((x + 4) * s) + " " + std::to_string((y + 4) * s) + "h" + std::to_string(s) + "v" +
               std::to_string(s) + "h-" + std::to_string(s) + "z";
      }
    }
  }
  svg += "\"/></svg>";
  auto png = raster::svg_to_png(svg);
  if (!png) return fail(png.error());
  return "data:image/png;base64," +
         crypto::base64_encode({reinterpret_cast<const std::uint8_t*>(png->data()), png->size()});
}

}  // namespace kelv::core::api::devices
