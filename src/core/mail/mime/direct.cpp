/*
 * Reads header blocks, address lists, message ids and the two encoded body forms straight from the
 * bytes, and returns nothing at the first sign of input outside the simple shape. Each public
 * function makes one forward pass and keeps no state between calls, so they can be called in any
 * order. Addresses and message ids share one strict check of "local@domain", built on runs of
 * permitted bytes between single dots. The Base64 decoder looks symbols up in a table built at
 * compile time.
 */
#include "core/mail/mime/direct.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "base/text/hex_digit.h"

namespace kelv::core::mail::mime::direct {

using kelv::base::text::hex_digit_value;

namespace {

// Leaves out blanks, control bytes, DEL, 8-bit bytes and the colon, so a run of these bytes stops
// right at the colon that ends a field name.
bool is_name_byte(unsigned char c) { return c > 0x20 && c < 0x7F && c != ':'; }

// Whether a CR or a NUL byte occurs in `s`, eight bytes at a time.
bool has_cr_or_nul(std::string_view s) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL, crs = ones * '\r';
  std::size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    // XOR turns each CR byte into zero, so one zero-byte test serves for both. Subtracting 1 from
    // a zero byte borrows and sets its high bit, while "& ~w" drops bytes whose high bit was set
    // already. A borrow can spread only from a real zero byte, so the yes-or-no answer is exact
    // and does not depend on byte order.
    const std::uint64_t x = w ^ crs;
    if (((w - ones) & ~w & highs) | ((x - ones) & ~x & highs)) return true;
  }
  for (; i < s.size(); ++i)
    if (s[i] == '\r' || s[i] == '\0') return true;
  return false;
}

constexpr std::array<signed char, 256> base64_values() {
  std::array<signed char, 256> t{};
  // -1 marks bytes outside the alphabet; the element type is signed for this.
  for (auto& v : t) v = -1;
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<signed char>(i);
  return t;
}
constexpr auto kBase64 = base64_values();

// The dot is left out on purpose of this set: dotted_runs() treats it as a separator.
bool is_atext(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-/=?^_`{|}~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool is_label_byte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Runs of `ok` bytes separated by single dots, none empty.
template <class Ok>
bool dotted_runs(std::string_view s, Ok ok, bool no_idna) {
  if (s.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = s.find('.', start);
    const auto run = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    // Refuses ".a", "a..b" and "a.": after a final dot `start` equals the size, which substr()
    // still accepts and answers with an empty run.
    if (run.empty()) return false;
    for (char c : run)
      if (!ok(static_cast<unsigned char>(c))) return false;
    // Setting bit 0x20 folds the case, so "XN--" is caught like "xn--".
    if (no_idna && run.size() >= 4 && (run[0] | 0x20) == 'x' && (run[1] | 0x20) == 'n' && run[2] == '-' && run[3] == '-')
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool is_plain_addr_spec(std::string_view s) {
  const std::size_t at = s.find('@');
  if (at == std::string_view::npos) return false;
  // The split is at the first "@". A second one lands in the domain, where is_label_byte() refuses
  // it.
  return dotted_runs(s.substr(0, at), is_atext, false) && dotted_runs(s.substr(at + 1), is_label_byte, true);
}

std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::optional<std::vector<AddressItem>> plain_address_list(std::string_view list) {
  std::vector<AddressItem> out;
  std::size_t i = 0;
  auto skip_blanks = [&] {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t')) ++i;
  };
  // "<" addr ">" at i, into `item`.
  auto angle_addr = [&](AddressItem& item) {
    if (i >= list.size() || list[i] != '<') return false;
    const std::size_t close = list.find('>', i + 1);
    if (close == std::string_view::npos) return false;
    const auto addr = list.substr(i + 1, close - i - 1);
    if (!is_plain_addr_spec(addr)) return false;
    item.addr = std::string(addr);
    i = close + 1;
    return true;
  };
  while (true) {
    skip_blanks();
    // Also reached after a trailing comma and for an empty list, so "a@b," gives nothing.
    if (i >= list.size()) return std::nullopt;  // an empty member
    AddressItem item;
    if (list[i] == '"') {
      // Takes the first quote found. Were it an escaped one, the text before it would end in a
      // backslash, which the loop below refuses.
      const std::size_t close = list.find('"', i + 1);
      if (close == std::string_view::npos) return std::nullopt;
      const auto quoted = list.substr(i + 1, close - i - 1);
      for (char c : quoted)
        if (c < 0x20 || c > 0x7E || c == '\\') return std::nullopt;
      // "=?" may open an encoded word, which this code does not decode.
      if (quoted.find("=?") != std::string_view::npos) return std::nullopt;
      item.name = std::string(trim_spaces(quoted));
      i = close + 1;
      skip_blanks();
      if (!angle_addr(item)) return std::nullopt;
    } else {
      const std::size_t start = i;
      // "@" and blanks are taken along because it is not yet known whether this is a name or a
      // bare address; the byte that stops the run decides. For "<a@b>" the run is empty, and so is
      // the name.
      while (i < list.size() && (is_atext(static_cast<unsigned char>(list[i])) || list[i] == '.' || list[i] == ' ' ||
                                 list[i] == '@'))
        ++i;
      const auto run = trim_spaces(list.substr(start, i - start));
      if (i < list.size() && list[i] == '<') {
        // GMime refuses a phrase that starts with a dot.
        if (run.starts_with('.') || run.find('@') != std::string_view::npos || run.find("=?") != std::string_view::npos)
          return std::nullopt;
        item.name = std::string(run);
        if (!angle_addr(item)) return std::nullopt;
      } else {
        // Blanks inside the run fail here, as they are not atext: "Bob a@b" is refused.
        if (!is_plain_addr_spec(run)) return std::nullopt;
        item.name = std::string();
        item.addr = std::string(run);
      }
    }
    out.push_back(std::move(item));
    skip_blanks();
    if (i == list.size()) return out;
    if (list[i] != ',') return std::nullopt;
    ++i;
  }
}

std::optional<std::vector<std::string>> plain_message_ids(std::string_view list) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (true) {
    while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == '\r' || list[i] == '\n')) ++i;
    if (i == list.size()) break;
    if (list[i] != '<') return std::nullopt;
    const std::size_t close = list.find('>', i + 1);
    if (close == std::string_view::npos) return std::nullopt;
    const auto id = list.substr(i + 1, close - i - 1);
    // Blanks inside the brackets fail this check. None are needed between ids, so "<a@b><c@d>"
    // gives two.
    if (!is_plain_addr_spec(id)) return std::nullopt;
    out.emplace_back(id);
    i = close + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<HeaderBlock> plain_header_block(std::string_view bytes) {
  HeaderBlock block;
  block.headers.reserve(32);
  std::size_t pos = 0;
  std::size_t value_start = 0;  // of the field being read
  bool open = false;
  // A value is stored only once the next field or the empty line shows where it ends, so that
  // continuation lines are included. In "A: x\n b\n\n" it starts at 2 and ends at 8, giving " x\n
  // b\n", and the body starts at 9.
  auto close_field = [&](std::size_t end) {
    if (open) block.headers.back().raw_value.assign(bytes.data() + value_start, end - value_start);
  };
  while (true) {
    const std::size_t eol = bytes.find('\n', pos);
    if (eol == std::string_view::npos) return std::nullopt;
    std::string_view line = bytes.substr(pos, eol - pos);
    // Removes a single CR, so one still found by the next check is not part of a line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (has_cr_or_nul(line)) return std::nullopt;
    if (line.empty()) {
      if (!open) return std::nullopt;
      close_field(pos);
      block.end = pos;
      block.body_start = eol + 1;
      return block;
    }
    if (line.front() == ' ' || line.front() == '\t') {
      // A continuation needs a field before it and some text; a line of blanks alone is refused
      // rather than taken for the end of the block.
      if (!open || line.find_first_not_of(" \t") == std::string_view::npos) return std::nullopt;
    } else {
      std::size_t n = 0;
      while (n < line.size() && is_name_byte(static_cast<unsigned char>(line[n]))) ++n;
      // Testing `n` against the size comes before line[n], which would otherwise be read past the
      // end.
      if (n == 0 || n == line.size() || line[n] != ':') return std::nullopt;
      // Must run before push_back() and before `value_start` changes, since it writes to the last
      // header using the old start.
      close_field(pos);
      block.headers.push_back({std::string(line.substr(0, n)), {}});
      value_start = pos + n + 1;
      open = true;
    }
    pos = eol + 1;
  }
}

std::optional<std::string> decode_plain_quoted_printable(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    const std::size_t eq = body.find('=', i);
    if (eq == std::string_view::npos) {
      out.append(body.substr(i));
      break;
    }
    out.append(body.substr(i, eq - i));
    const std::string_view rest = body.substr(eq + 1);
    // "=3D" gives 3 * 16 + 13 = 61, the "=" itself. An "=" at the very end leaves `rest` empty and
    // fails all three cases.
    if (rest.size() >= 2 && hex_digit_value(static_cast<unsigned char>(rest[0])) >= 0 &&
        hex_digit_value(static_cast<unsigned char>(rest[1])) >= 0) {
      out += static_cast<char>(hex_digit_value(static_cast<unsigned char>(rest[0])) * 16 +
                               hex_digit_value(static_cast<unsigned char>(rest[1])));
      i = eq + 3;
    } else if (rest.starts_with('\n')) {
      i = eq + 2;
    } else if (rest.starts_with("\r\n")) {
      i = eq + 3;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::optional<std::string> decode_plain_base64(std::string_view body) {
  std::string out;
  out.reserve(body.size() / 4 * 3);
  std::uint32_t quantum = 0;
  int held = 0;     // symbols of the current quantum
  int padding = 0;  // "=" seen
  for (char ch : body) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c == '=') {
      // Only the third and fourth symbols of the last quantum may be padding.
      if (held + padding < 2) return std::nullopt;
      ++padding;
      if (held + padding > 4) return std::nullopt;
      continue;
    }
    const int v = kBase64[c];
    // Once padding is seen, only blanks, line ends and more padding may follow.
    if (v < 0 || padding > 0) return std::nullopt;
    quantum = quantum << 6 | static_cast<std::uint32_t>(v);
    // Four symbols of 6 bits make three bytes: "TWFu" holds 19, 22, 5, 46 and gives "Man".
    if (++held == 4) {
      out += static_cast<char>(quantum >> 16);
      out += static_cast<char>(quantum >> 8 & 0xFF);
      out += static_cast<char>(quantum & 0xFF);
      quantum = 0;
      held = 0;
    }
  }
  // Without padding the last quantum must be complete; an empty body decodes to an empty string.
  if (padding == 0) return held == 0 ? std::optional<std::string>(std::move(out)) : std::nullopt;
  if (held + padding != 4) return std::nullopt;
  // `held` is 2 or 3 here, because padding is refused before the second symbol. Two symbols carry
  // 12 bits, of which 4 are dropped: "TQ==" gives 1232 >> 4 = 77, "M". Three carry 18, of which 2
  // are dropped.
  if (held == 2) {
    out += static_cast<char>(quantum >> 4);
  } else {
    out += static_cast<char>(quantum >> 10);
    out += static_cast<char>(quantum >> 2 & 0xFF);
  }
  return out;
}

}  // namespace kelv::core::mail::mime::direct
