// Charset and transfer-encoding conversions applied on top of the MIME
// parser: C1 repair, RFC 2047 encoded words, charset labels (RFC 2231
// language suffixes allowed), Content-Transfer-Encoding and the Windows
// code pages named by RTF and TNEF. Pure functions; none fails: input that
// cannot be decoded falls back to a lossy conversion or stays as written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/encoding.h"

namespace kelv::base::text {

// Replaces U+0080..U+009F (text read as ISO-8859-1 that was windows-1252)
// with the windows-1252 characters; 0x81, 0x8D, 0x8F, 0x90 and 0x9D stay.
// Returns the argument untouched when it holds no such character.
std::string fix_c1_controls(std::string text);

struct EncodedWord {
  std::string_view label;  // as written, language suffix included
  std::string bytes;
  std::size_t end;  // position just after the closing "?="
};

// The encoded word starting at `pos` ("=?label?B|Q?text?="), if any.
std::optional<EncodedWord> decode_encoded_word(std::string_view text, std::size_t pos);

// Decodes every encoded word of a header value. Adjacent words of one
// charset are decoded together, white space between words disappears.
// Bytes that are not UTF-8 give their lossy conversion, undecoded.
// Linear in the length of the value, whatever it holds.
std::string decode_header_words(std::string_view bytes);

// The same value with every run of adjacent encoded words of one charset
// (white space between them only) written as one "B" word holding the
// bytes of them all, padded. For readers that decode word by word or join
// the encoded texts before decoding, so that a padded word in the middle of
// a run or an unpadded word loses nothing. Text outside the words stays
// as written.
std::string join_encoded_words(std::string_view value);

// Bytes in a charset named by a label ("*lang" suffix and quotes allowed);
// an unknown label gives the lossy UTF-8 conversion.
std::string decode_charset(std::string_view label, std::string_view bytes);

// RFC 2047 "Q": "_" is a space, "=XX" a byte, any other "=" stays.
std::string decode_q_encoding(std::string_view text);

// Undoes the Content-Transfer-Encoding named in the raw header block
// (quoted-printable, base64); any other value returns the body unchanged.
std::string decode_transfer_encoding(std::string_view raw_headers, std::string_view body);

// A decoder chosen by Windows code page number.
class CharsetDecoder {
 public:
  enum class Kind : std::uint8_t { Whatwg, Utf8Lossy, Latin1 };

  static CharsetDecoder whatwg(Encoding e) { return CharsetDecoder(Kind::Whatwg, e); }
  static CharsetDecoder utf8_lossy() { return CharsetDecoder(Kind::Utf8Lossy, Encoding::Utf8); }
  static CharsetDecoder latin1() { return CharsetDecoder(Kind::Latin1, Encoding::Windows1252); }

  std::string decode(std::string_view bytes) const;
  Kind kind() const { return kind_; }
  // The encoding of a Whatwg decoder.
  Encoding encoding() const { return encoding_; }
  bool operator==(const CharsetDecoder&) const = default;

 private:
  CharsetDecoder(Kind k, Encoding e) : kind_(k), encoding_(e) {}
  Kind kind_;
  Encoding encoding_;
};

// Decoder by charset name, the way a MIME parser names charsets ("-" and
// "_" alike, case ignored); none when no decoder has that name.
std::optional<CharsetDecoder> decoder_by_charset_name(std::string_view name);

// 874 and 1250..1258 windows-N, 932 shift_jis, 936 gbk, 949 euc-kr, 950
// big5, 20866 koi8-r, 28591..28599 iso-8859-N, 65001 UTF-8 (lossy); any
// other number windows-1252.
CharsetDecoder codepage_decoder(std::uint32_t codepage);

std::string utf8_lossy_decoder(std::string_view bytes);
std::string latin1_decoder(std::string_view bytes);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

}  // namespace kelv::base::text
