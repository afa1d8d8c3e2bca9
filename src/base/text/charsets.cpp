/*
 * Turns mail header values and bodies into UTF-8 text. For headers, word_at recognises one encoded
 * word at a position with the help of a WordIndex built once per value, and decode_header_words
 * and join_encoded_words walk the value with it. Both collect the raw bytes of neighbouring words
 * with the same label and handle them as one run, since a character may be split between two
 * words. Bodies have their transfer encoding undone separately, and charset labels, names or code
 * page numbers are resolved to a decoder. Input that cannot be decoded is converted lossily, kept
 * as written or, for base64 bodies, becomes empty.
 */
#include "base/text/charsets.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "base/text/base64.h"
#include "base/text/encoding_tables.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"
#include "base/text/hex_digit.h"
#include "base/text/utf8_sequence.h"

namespace kelv::base::text {


namespace {

bool is_word_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Expects the first byte of a character in valid UTF-8. A continuation byte would count as 2, so
// the caller checks the whole text beforehand.
std::size_t utf8_char_len(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

// Positions a header value's encoded-word search needs, computed once so
// that trying a word at every position stays linear: the sorted positions
// of "?=", and for each position the next space, tab, CR or LF.
class WordIndex {
 public:
  // Keeps a view, so the text must outlive the index. next_space_ has one entry more than the
  // text, holding the text's size, so that a lookup at the very end is valid and means "none".
  explicit WordIndex(std::string_view text) : text_(text), next_space_(text.size() + 1, text.size()) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] == '?' && text[i + 1] == '=') closers_.push_back(i);
    }
    // Goes backwards because each entry may copy the one after it. For "a b" the result is 1, 1,
    // 3, 3.
    for (std::size_t i = text.size(); i-- > 0;) {
      next_space_[i] = is_word_space(text[i]) ? i : next_space_[i + 1];
    }
  }

  // First "?=" at or after `from`, or npos.
  std::size_t closer_from(std::size_t from) const {
    auto it = std::lower_bound(closers_.begin(), closers_.end(), from);
    return it == closers_.end() ? std::string_view::npos : *it;
  }
  // Tests the half-open range [from, to); `from` may be at most the text's size.
  bool has_space(std::size_t from, std::size_t to) const { return next_space_[from] < to; }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  std::vector<std::size_t> closers_;
  std::vector<std::size_t> next_space_;
};

std::optional<std::string> decode_b(std::string_view encoded) {
  // The word's text holds no space, tab, CR or LF, but other white space
  // (a form feed, a no-break space) can sit between the symbols; it is
  // dropped before decoding.
  // A character that is neither a symbol nor white space ends the attempt
  // at once, which keeps a header full of false starts linear.
  std::string symbols;
  for (std::size_t pos = 0; pos < encoded.size();) {
    const auto c = static_cast<unsigned char>(encoded[pos]);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
        c == '=') {
      symbols.push_back(static_cast<char>(c));
      ++pos;
    } else if (!is_white_space(next_code_point(encoded, pos))) {
      return std::nullopt;
    }
  }
  // Trailing "=" signs are dropped however many there are, so "TQ", "TQ=" and "TQ====" decode
  // alike. One in the middle stays and makes the decoding fail.
  std::string_view text = symbols;
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 0) {
    if (auto d = base64_decode_padded(text)) return d;
  }
  return base64_decode_unpadded(text);
}

// Finds the parts by their question marks. In "=?utf-8?Q?a?=" at 0 the label starts at 2, q1 is 7,
// q2 is 9, close is 11 and the returned end is 13. The label in the result is a view into the
// indexed text, while the bytes are owned.
std::optional<EncodedWord> word_at(const WordIndex& index, std::size_t pos) {
  const std::string_view text = index.text();
  if (pos + 1 >= text.size() || text[pos] != '=' || text[pos + 1] != '?') return std::nullopt;
  // A position inside a multi-byte character cannot hold "=?", so the
  // character-boundary rule holds by itself.
  const std::size_t label_start = pos + 2;
  const std::size_t q1 = text.find('?', label_start);
  if (q1 == std::string_view::npos || q1 == label_start) return std::nullopt;
  // Exactly one character may stand between the two marks, the encoding letter.
  const std::size_t q2 = text.find('?', q1 + 1);
  if (q2 == std::string_view::npos || q2 != q1 + 2) return std::nullopt;
  const std::size_t close = index.closer_from(q2 + 1);
  if (close == std::string_view::npos) return std::nullopt;
  if (index.has_space(q2 + 1, close)) return std::nullopt;
  const std::string_view encoded = text.substr(q2 + 1, close - q2 - 1);
  const char letter = text[q1 + 1];
  std::optional<std::string> bytes;
  if (letter == 'B' || letter == 'b') {
    bytes = decode_b(encoded);
  } else if (letter == 'Q' || letter == 'q') {
    bytes = decode_q_encoding(encoded);
  }
  // An unknown letter or undecodable "B" text means there is no word here, and callers then treat
  // the characters as plain text.
  if (!bytes) return std::nullopt;
  return EncodedWord{text.substr(label_start, q1 - label_start), std::move(*bytes), close + 2};
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      // Mostly ASCII text: eight bytes at a time while no high bit is set.
      ++i;
      while (i + 8 <= n) {
        // memcpy reads eight bytes at any alignment. The mask tests the top bit of each byte, so
        // byte order makes no difference.
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i, 8);
        if (w & 0x8080808080808080ULL) break;
        i += 8;
      }
      continue;
    }
    std::size_t bad = 0;
    const std::size_t len =
        base::text::utf8_multibyte_seq(reinterpret_cast<const std::uint8_t*>(bytes.data()) + i, n - i, bad);
    // A length of zero marks an ill-formed sequence. Where exactly it broke, in `bad`, is of no
    // interest here.
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string fix_c1_controls(std::string text) {
  // U+0080..U+009F are C2 80..C2 9F in UTF-8.
  bool found = false;
  // Looks before copying, so that text without such characters is handed back without building a
  // second string.
  for (std::size_t i = text.find('\xC2'); i != std::string::npos && i + 1 < text.size(); i = text.find('\xC2', i + 1)) {
    if ((static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      found = true;
      break;
    }
  }
  if (!found) return text;
  const auto& table = single_byte_table(Encoding::Windows1252);
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80) {
      const auto v = static_cast<unsigned char>(text[i + 1]);
      // The table starts at byte 0x80. C2 93 has v = 0x93, which windows-1252 maps to U+201C, a
      // left double quotation mark.
      const char32_t cp = table[v - 0x80];
      // A byte with no windows-1252 character keeps its own value as code point, so the control
      // character comes out as it went in.
      append_utf8(out, (cp == 0 || cp == 0xFFFD) ? v : cp);
      ++i;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

std::string decode_q_encoding(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      // This branch takes literal underscores alone; one written as "=5F" is decoded below and
      // stays an underscore.
      out.push_back(' ');
    } else if (c == '=' && i + 2 < text.size() && hex_digit_value(text[i + 1]) >= 0 && hex_digit_value(text[i + 2]) >= 0) {
      // "=C3" gives 12 * 16 + 3 = 195. Both digits must lie inside the text, so a trailing "=C" is
      // copied as it is.
      out.push_back(static_cast<char>(hex_digit_value(text[i + 1]) * 16 + hex_digit_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::optional<EncodedWord> decode_encoded_word(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return std::nullopt;
  // Scans the whole text on each call. Code that tries many positions should build one index and
  // use word_at, as the functions below do.
  const WordIndex index(text);
  return word_at(index, pos);
}

std::string decode_charset(std::string_view label, std::string_view bytes) {
  // The language suffix goes first: "utf-8*en" becomes "utf-8". In a quoted label this cuts off
  // the closing quote too, which is why the quotes at either end are removed independently.
  const auto star = label.find('*');
  if (star != std::string_view::npos) label = label.substr(0, star);
  label = trim_ascii_space(label);
  while (!label.empty() && label.front() == '"') label.remove_prefix(1);
  while (!label.empty() && label.back() == '"') label.remove_suffix(1);
  if (const auto e = encoding_for_label(label)) return decode_with(*e, bytes);
  return utf8_lossy_decoder(bytes);
}

namespace {

// Appends the bytes of one more word of a run. ISO-2022-JP text switches
// back to ASCII at the end of every word (RFC 1468); joined, that switch is
// followed at once by the next word's switch away from ASCII, which the
// decoder takes as an error. Such a switch back is dropped.
void append_run_bytes(std::string_view label, std::string& run, std::string_view more) {
  // The switch back to ASCII is the three bytes ESC ( B. It goes only when the next word opens
  // with an escape of its own; if that word starts with plain ASCII, the switch is still needed.
  if (!more.empty() && more.front() == '\x1B' && run.ends_with("\x1B(B") &&
      encoding_for_label(trim_ascii_space(label.substr(0, label.find('*')))) == Encoding::Iso2022Jp)
    run.resize(run.size() - 3);
  run += more;
}

}  // namespace

std::string decode_header_words(std::string_view bytes) {
  // The loop below steps by lead byte and relies on valid UTF-8, so anything else leaves here.
  if (!is_valid_utf8(bytes)) return utf8_lossy_decoder(bytes);
  const WordIndex index(bytes);
  std::string out;
  out.reserve(bytes.size());
  std::optional<std::string_view> run_label;
  std::string run_bytes;
  // Decodes the collected run and must be called before anything else is appended to out, or the
  // text would change order. Decoding the joined bytes is what saves a split character: "=C3" in
  // one word and "=A9" in the next make one "é".
  auto flush = [&] {
    if (run_label) {
      out += decode_charset(*run_label, run_bytes);
      run_label.reset();
      run_bytes.clear();
    }
  };
  std::size_t p = 0;
  const std::size_t n = bytes.size();
  // A word found while looking past white space is kept for the next round
  // instead of being decoded twice.
  std::optional<EncodedWord> ahead;
  while (p < n) {
    // A word in `ahead` was found at the present p, because p is moved to it at the same moment.
    // The exchange empties `ahead`, so it is used once.
    std::optional<EncodedWord> word = ahead ? std::exchange(ahead, std::nullopt) : word_at(index, p);
    if (!word) {
      flush();
      // Copies a whole character, so that p lands on a character boundary again.
      const std::size_t len = std::min(utf8_char_len(static_cast<unsigned char>(bytes[p])), n - p);
      out.append(bytes.substr(p, len));
      p += len;
      continue;
    }
    // Labels are compared without regard to case but with any language suffix. "utf-8" and
    // "utf-8*en" thus form two runs, though the white space between them still disappears.
    if (run_label && ascii_iequals(*run_label, word->label)) {
      append_run_bytes(*run_label, run_bytes, word->bytes);
    } else {
      flush();
      run_label = word->label;
      run_bytes = std::move(word->bytes);
    }
    p = word->end;
    std::size_t q = p;
    while (q < n && is_word_space(bytes[q])) ++q;
    // If no word follows the white space, p stays where it is and the next round copies the space
    // as text. Words that touch need no look ahead.
    if (q > p) {
      if (auto next = word_at(index, q)) {
        p = q;
        ahead = std::move(next);
      }
    }
  }
  flush();
  return out;
}

std::string join_encoded_words(std::string_view value) {
  if (value.find("=?") == std::string_view::npos) return std::string(value);
  const WordIndex index(value);
  std::string out;
  out.reserve(value.size());
  std::optional<std::string_view> run_label;
  std::string run_bytes;
  auto flush = [&] {
    if (!run_label) return;
    // Even a lone word is rewritten this way: "=?utf-8?Q?a?=" becomes "=?utf-8?B?YQ==?=". The
    // label is the one written on the run's first word.
    out += "=?";
    out += *run_label;
    out += "?B?";
    out += base64_encode(run_bytes);
    out += "?=";
    run_label.reset();
    run_bytes.clear();
  };
  std::size_t p = 0;
  const std::size_t n = value.size();
  while (p < n) {
    auto word = word_at(index, p);
    if (!word) {
      flush();
      // Goes byte by byte, which is enough because a continuation byte cannot be taken for the
      // start of a word.
      out += value[p++];
      continue;
    }
    if (!run_label || !ascii_iequals(*run_label, word->label)) {
      flush();
      run_label = word->label;
    }
    // After a flush run_bytes is empty, so this call both starts and extends a run.
    append_run_bytes(*run_label, run_bytes, word->bytes);
    p = word->end;
    std::size_t q = p;
    while (q < n && is_word_space(value[q])) ++q;
    // White space between two words belongs to neither; before anything
    // else it stays.
    if (q > p && q < n && word_at(index, q)) p = q;
  }
  flush();
  return out;
}

std::string decode_transfer_encoding(std::string_view raw_headers, std::string_view body) {
  const auto values = raw_header_values(raw_headers, "content-transfer-encoding");
  // The first such header counts, and its whole value must match. Without one the name is empty
  // and the body is returned as it is.
  std::string cte = values.empty() ? std::string() : ascii_lower(trim_ascii_space(values.front()));
  if (cte == "quoted-printable") {
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
      const char c = body[i];
      if (c != '=') {
        out.push_back(c);
        continue;
      }
      // A "=" at the end of a line is a soft break and vanishes together with the line end, CRLF
      // or bare LF: "foo=\r\nbar" gives "foobar".
      if (i + 2 < body.size() && body[i + 1] == '\r' && body[i + 2] == '\n') {
        i += 2;
      } else if (i + 1 < body.size() && body[i + 1] == '\n') {
        i += 1;
      } else if (i + 2 < body.size() && hex_digit_value(body[i + 1]) >= 0 && hex_digit_value(body[i + 2]) >= 0) {
        out.push_back(static_cast<char>(hex_digit_value(body[i + 1]) * 16 + hex_digit_value(body[i + 2])));
        i += 2;
      } else {
        // A "=" that introduces nothing valid is kept, and the characters after it are read
        // normally in the next rounds, so "=ZZ" survives.
        out.push_back('=');
      }
    }
    return out;
  }
  // Undecodable base64 gives an empty body, not the original text.
  if (cte == "base64") return base64_decode_lenient(body);
  return std::string(body);
}

std::string CharsetDecoder::decode(std::string_view bytes) const {
  switch (kind_) {
    case Kind::Whatwg: return decode_with(encoding_, bytes);
    case Kind::Utf8Lossy: return utf8_lossy_decoder(bytes);
    case Kind::Latin1: return latin1_decoder(bytes);
  }
  // Not reached for the three named kinds; it gives the function a result for any other value.
  return utf8_lossy_decoder(bytes);
}

std::optional<CharsetDecoder> decoder_by_charset_name(std::string_view name) {
  std::string key = ascii_lower(trim_ascii_space(name));
  // One spelling for the comparisons below: "ISO_8859_1" becomes "iso-8859-1" and selects the
  // Latin-1 decoder.
  std::replace(key.begin(), key.end(), '_', '-');
  // A MIME parser's ISO-8859-1 is the real Latin-1, not the standard's
  // windows-1252 alias.
  if (key == "iso-8859-1" || key == "latin1") return CharsetDecoder::latin1();
  if (key == "utf-8") return CharsetDecoder::utf8_lossy();
  if (auto e = encoding_for_label(key)) return CharsetDecoder::whatwg(*e);
  // The second attempt serves labels known by their underscore spelling: "shift_jis" is looked up
  // as "shift-jis" first and as "shift_jis" if that finds nothing.
  std::string underscored = key;
  std::replace(underscored.begin(), underscored.end(), '-', '_');
  if (auto e = encoding_for_label(underscored)) return CharsetDecoder::whatwg(*e);
  return std::nullopt;
}

CharsetDecoder codepage_decoder(std::uint32_t codepage) {
  std::string name;
  if (codepage == 874 || (codepage >= 1250 && codepage <= 1258)) {
    name = "windows-" + std::to_string(codepage);
  } else if (codepage == 932) {
    name = "shift_jis";
  } else if (codepage == 936) {
    name = "gbk";
  } else if (codepage == 949) {
    name = "euc-kr";
  } else if (codepage == 950) {
    name = "big5";
  } else if (codepage == 20866) {
    name = "koi8-r";
  } else if (codepage >= 28591 && codepage <= 28599) {
    // 28592 gives "iso-8859-2". 28591 gives "iso-8859-1", which the name lookup turns into real
    // Latin-1 and not windows-1252.
    name = "iso-8859-" + std::to_string(codepage - 28590);
  } else if (codepage == 65001) {
    return CharsetDecoder::utf8_lossy();
  } else {
    name = "windows-1252";
  }
  // The two fallbacks after this guarantee a decoder even if a name is not known to the lookup.
  if (auto d = decoder_by_charset_name(name)) return *d;
  if (auto d = decoder_by_charset_name("windows-1252")) return *d;
  return CharsetDecoder::latin1();
}

std::string utf8_lossy_decoder(std::string_view bytes) { return decode_with(Encoding::Utf8, bytes); }

std::string latin1_decoder(std::string_view bytes) {
  std::string out;
  // Each byte is its own code point, up to U+00FF, and takes at most two bytes in UTF-8: E9
  // becomes C3 A9.
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) append_utf8(out, c);
  return out;
}

}  // namespace kelv::base::text
