// Character encodings of the WHATWG Encoding Standard: label lookup and
// decoders from bytes to UTF-8.
//
// Every decoder follows the standard's error handling (malformed input
// becomes U+FFFD, an ASCII byte that breaks a multi-byte sequence is read
// again on its own) and never detects or strips a byte-order mark. The
// tables of the legacy encodings are built once per process on first use,
// from the C library's converters where they agree with the standard and
// from our own corrections where they do not. All functions are thread-safe
// and never fail.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelv::base::text {

enum class Encoding : std::uint8_t {
  Utf8,
  Ibm866,
  Iso8859_2,
  Iso8859_3,
  Iso8859_4,
  Iso8859_5,
  Iso8859_6,
  Iso8859_7,
  Iso8859_8,
  Iso8859_8I,
  Iso8859_10,
  Iso8859_13,
  Iso8859_14,
  Iso8859_15,
  Iso8859_16,
  Koi8R,
  Koi8U,
  Macintosh,
  Windows874,
  Windows1250,
  Windows1251,
  Windows1252,
  Windows1253,
  Windows1254,
  Windows1255,
  Windows1256,
  Windows1257,
  Windows1258,
  XMacCyrillic,
  Gbk,
  Gb18030,
  Big5,
  EucJp,
  Iso2022Jp,
  ShiftJis,
  EucKr,
  Replacement,
  Utf16Be,
  Utf16Le,
  XUserDefined,
};

// The standard's name of an encoding ("utf-8", "shift_jis", ...).
std::string_view encoding_name(Encoding e);

// Looks a label up by the standard's rules: ASCII white space trimmed,
// ASCII case ignored. None for an unknown label.
std::optional<Encoding> encoding_for_label(std::string_view label);

// Every label of the standard's table, in byte order, with its encoding.
struct EncodingLabel {
  std::string_view label;
  Encoding encoding;
};
std::span<const EncodingLabel> all_encoding_labels();

// Decodes bytes with an encoding; malformed input becomes U+FFFD.
std::string decode_with(Encoding e, std::string_view bytes);

// Decodes a whole text (a body, a file) as the standard's "decode" does for
// the Unicode encodings: for UTF-8 and UTF-16 a leading byte-order mark is
// dropped, and for UTF-16 it also picks the byte order ("utf-16" is a label
// of UTF-16LE, yet big-endian text says so with its mark). Other encodings
// decode as decode_with: a mark there is taken as text.
std::string decode_body_with(Encoding e, std::string_view bytes);

// Appends the UTF-8 form of a scalar value (surrogates and values above
// U+10FFFF are written as U+FFFD).
void append_utf8(std::string& out, char32_t cp);

// Decodes the well-formed UTF-8 sequence at s[i] (i < s.size()) into out and
// gives its length; 0 when the bytes there are not one (overlong forms,
// surrogates, values above U+10FFFF, a cut or broken sequence).
std::size_t utf8_sequence_at(std::string_view s, std::size_t i, char32_t& out);

// Keeps every well-formed UTF-8 sequence and writes U+FFFD for each byte
// outside one (one replacement per byte, not per maximal subpart).
std::string utf8_replace_bad_bytes(std::string_view bytes);

}  // namespace kelv::base::text
