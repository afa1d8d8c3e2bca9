// The layer under the records: syntax errors and their positions, nesting,
// UTF-8, numbers, the byte form of written text, base64 and the binary reader.
#include <gtest/gtest.h>

#include "base/text/base64.h"
#include "core/records/bytes.h"
#include "core/records/binary_reader.h"
#include "core/records/mail.h"
#include "core/records/sync.h"
#include "core/records/transfer.h"
#include "record_case.h"

namespace kelv::core::records {
namespace {

using testing::from_text;

// Each row reads its input as an EmailAddress and compares the whole outcome: "ok " and the record
// written back, or "err " with the message and position. Columns start at 1 and name the byte
// where reading stopped, so in {"addr":nul} the brace at column 12 is reported; at the end of
// input the column is the number of bytes read, 0 for empty text. Undeclared members such as x are
// skipped but still checked, and a trailing comma inside one gives the key error, not the comma
// error of the record itself.
TEST(JsonReader, SyntaxErrorsWithPositions) {
  struct Case {
    std::string input, expected;
  } cases[] = {
      {"", "err EOF while parsing a value at line 1 column 0"},
      {"  ", "err EOF while parsing a value at line 1 column 2"},
      {R"({"addr":nul})", "err expected ident at line 1 column 12"},
      {R"({"addr":"a"} x)", "err trailing characters at line 1 column 14"},
      {R"({"addr":"a",})", "err trailing comma at line 1 column 13"},
      {R"({"addr" "a"})", "err expected `:` at line 1 column 9"},
      {R"({"addr":"a" "name":null})", "err expected `,` or `}` at line 1 column 13"},
      {R"({addr:"a"})", "err key must be a string at line 1 column 2"},
      {R"({"addr":"a)", "err EOF while parsing a string at line 1 column 10"},
      {R"({"addr":"a\q"})", "err invalid escape at line 1 column 12"},
      {"{\"addr\":\"a\tb\"}", "err control character (\\u0000-\\u001F) found while parsing a string at line 1 column 11"},
      {R"({"addr":"\udc00"})", "err lone leading surrogate in hex escape at line 1 column 15"},
      {R"({"addr":"\ud800x"})", "err unexpected end of hex escape at line 1 column 16"},
      {R"({"addr":"\u00e9\ud83d\ude00\/"})", R"(ok {"name":null,"addr":"é😀/"})"},
      {"{\n  \"addr\": 5\n}", "err invalid type: integer `5`, expected a string at line 2 column 11"},
      {R"({"name":null,"addr":"a"}  )", R"(ok {"name":null,"addr":"a"})"},
      {R"({"x":01,"addr":"a"})", "err invalid number at line 1 column 7"},
      {R"({"x":-,"addr":"a"})", "err invalid number at line 1 column 7"},
      {R"({"x":1.,"addr":"a"})", "err invalid number at line 1 column 8"},
      {R"({"x":1e,"addr":"a"})", "err invalid number at line 1 column 8"},
      {R"({"x":[1 2],"addr":"a"})", "err expected `,` or `]` at line 1 column 9"},
      {R"({"x":{"a" 1},"addr":"a"})", "err expected `:` at line 1 column 11"},
      {R"({"addr":"a","x":{"k":1,}})", "err key must be a string at line 1 column 24"},
      {R"({"addr":"a"})"
       "\n\n  ]",
       "err trailing characters at line 3 column 3"},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the input is printed because the rows
  // carry no names.
  for (const auto& c : cases) EXPECT_EQ(from_text<EmailAddress>(c.input), c.expected) << c.input;
}

// Whole numbers stay integers while they fit 64 bits: 2^64-1 is read exactly, while one more turns
// into a floating value and is refused by type. "-0" is floating too, since an integer would lose
// its sign. Too large an exponent is an error of its own, but one too small rounds quietly to 0.0.
TEST(JsonReader, NumbersTheWayTheyWereWritten) {
  struct Case {
    const char* input;
    std::string expected;
  } cases[] = {
      {"18446744073709551615", "ok 18446744073709551615"},
      {"18446744073709551616", "err invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 20"},
      {"-0", "err invalid type: floating point `-0.0`, expected u64 at line 1 column 2"},
      {"1e400", "err number out of range at line 1 column 5"},
      {"1e-400", "err invalid type: floating point `0.0`, expected u64 at line 1 column 6"},
      {"0.001", "err invalid type: floating point `0.001`, expected u64 at line 1 column 5"},
      {"123456789012345678901234567890", "err invalid type: floating point `123456789012345680000000000000.0`, expected u64 at line 1 column 30"},
      {"2.5E+3", "err invalid type: floating point `2500.0`, expected u64 at line 1 column 6"},
      // A found-text is positional whatever the exponent, with a digit after the point.
      {"1e20", "err invalid type: floating point `100000000000000000000.0`, expected u64 at line 1 column 4"},
      {"1.5e-7", "err invalid type: floating point `0.00000015`, expected u64 at line 1 column 6"},
      {"-2e-5", "err invalid type: floating point `-0.00002`, expected u64 at line 1 column 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(from_text<std::uint64_t>(c.input), c.expected) << c.input;
  // The lowest i64 is accepted as written; one below it no longer fits, so it takes the floating
  // path and the message shows the rounded value.
  EXPECT_EQ(from_text<std::int64_t>("-9223372036854775808"), "ok -9223372036854775808");
  EXPECT_EQ(from_text<std::int64_t>("-9223372036854775809"),
            "err invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 20");
  // Unlike the positional numbers in error messages, this form switches to an exponent for large
  // and small values: 1.5e-7 keeps its exponent here but reads 0.00000015 in an error. Between the
  // last two checks lies the switch for large values, where 16 whole digits are still written out
  // with ".0" and 1e16 is not.
  EXPECT_EQ(format_float(1e300), "1e300");
  EXPECT_EQ(format_float(1.5e-7), "1.5e-7");
  EXPECT_EQ(format_float(123456.75), "123456.75");
  EXPECT_EQ(format_float(1e16), "1e16");
  EXPECT_EQ(format_float(1234567890123456.0), "1234567890123456.0");
}

// The limit is 127 open levels, arrays and objects counted together. Input of 100000 brackets
// would exhaust the stack of a recursive reader without such a limit, so reading has to stop at
// the bracket that goes too far.
TEST(JsonReader, NestingLimit) {
  const std::string deep(100000, '[');
  EXPECT_EQ(from_text<Json>(deep), "err recursion limit exceeded at line 1 column 128");
  // An element record of a list meets an array where its first text
  // stands, long before the limit.
  EXPECT_EQ(from_text<std::vector<Folder>>(deep), "err invalid type: sequence, expected a string at line 1 column 2");
  // The prefix is 34 bytes long and its object already uses one level, so the 127th bracket is the
  // 128th level: 34 + 127 = 161.
  const std::string any_member = R"({"collection":"c","id":"i","data":)" + deep;
  EXPECT_EQ(from_text<sync::Plain>(any_member), "err recursion limit exceeded at line 1 column 161");
  // The limit also holds for a member that is merely skipped. The prefix takes 5 bytes and one
  // level, which puts the error at 5 + 127 = 132.
  const std::string under_member = R"({"x":)" + deep;
  EXPECT_EQ(from_text<EmailAddress>(under_member), "err recursion limit exceeded at line 1 column 132");
  // Braces cannot pile up the way brackets do: after the second one a key must follow, so the
  // third fails at column 7 as a syntax error.
  const std::string objects = R"({"x":)" + std::string(100000, '{');
  EXPECT_EQ(from_text<EmailAddress>(objects), "err key must be a string at line 1 column 7");
  // The exact boundary: 127 levels pass and come back unchanged, and one more fails at its opening
  // bracket.
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_EQ(from_text<Json>(ok), "ok " + ok);
  const std::string too_deep = std::string(128, '[') + std::string(128, ']');
  EXPECT_EQ(from_text<Json>(too_deep), "err recursion limit exceeded at line 1 column 128");
  // Attached messages nest through their attachments, bounded the same way.
  std::string nested;
  // Each round opens three levels, the attachment, its message and the attachments array, so 200
  // rounds make 600.
  for (int k = 0; k < 200; ++k) nested += R"({"name":"n","mime":"m","size":1,"contentBase64":null,"message":{"attachments":[)";
  // The first 30 characters end just inside "at", which checks the message and leaves the position
  // out.
  EXPECT_EQ(from_text<Attachment>(nested).substr(0, 30), "err recursion limit exceeded a");
}

TEST(JsonReader, InvalidUtf8IsAnErrorNeverAThrow) {
  // In order: a lead byte without its continuation, an encoded surrogate, a five-byte form, and an
  // overlong slash. All four are invalid UTF-8 for different reasons, so a check of lead bytes
  // alone would not catch them all.
  const std::string bad[] = {"\"\xC3\x28\"", "\"\xED\xA0\x80\"", "\"\xF8\x88\x80\x80\x80\"", "\"a\xC0\xAF\""};
  for (const auto& s : bad) {
    const auto r = read_json<std::string>(s);
    // ASSERT ends the test here, because error() may be asked for only when reading failed.
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid unicode code point");
  }
  Json tree = Json::object();
  // A tree built in memory holds the raw byte without complaint, so the text has to be checked
  // again when a record is read from the tree.
  tree["addr"] = std::string("\xFF");
  EXPECT_EQ(read_json_value<EmailAddress>(tree).error().message, "invalid unicode code point");
  // The bad byte sits in an undeclared key whose value would be skipped; keys are checked before
  // they are matched.
  EXPECT_EQ(read_json<EmailAddress>("{\"\xFF\":1,\"addr\":\"a\"}").error().message, "invalid unicode code point");
}

TEST(JsonWriter, ByteForm) {
  std::string out;
  json_write_escaped_str(out, "q\" b\\ \b\t\n\f\r \x01\x1f\x7f / é");
  EXPECT_EQ(out, "\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f\x7f / é\"");
  out.clear();
  // Writing does not fail on invalid UTF-8 but puts U+FFFD in its place: one for the stray 0xFF,
  // and one for the two bytes of the cut-off sequence together. The literals are split because
  // "\xFFb" would be read as a single hex escape.
  json_write_escaped_str(out, std::string("a\xFF" "b\xE2\x82" "c\xF0\x9F\x98\x80"));
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80\"");
  // The count constructor is needed, since a string made from the literal "\0" would be empty.
  EXPECT_EQ(write_json(EmailAddress{std::string(1, '\0'), "x"}), R"({"name":"\u0000","addr":"x"})");
  EXPECT_EQ(write_json(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");

  // Keys go in out of order on purpose. The tree sorts them by bytes, so "B" (0x42) comes before
  // "a" (0x61), and "é", which starts with 0xC3, comes after "z".
  Json obj = Json::object();
  obj["b"] = 1;
  obj["a"] = 2;
  obj["B"] = 3;
  obj["é"] = Json::array();
  obj["z"] = Json::object();
  EXPECT_EQ(write_value(obj), R"({"B":3,"a":2,"b":1,"z":{},"é":[]})");
  // Indentation is two spaces a level, and empty arrays and objects stay on one line.
  EXPECT_EQ(write_value_pretty(obj), "{\n  \"B\": 3,\n  \"a\": 2,\n  \"b\": 1,\n  \"z\": {},\n  \"é\": []\n}");
  EXPECT_EQ(write_value_pretty(Json::parse(R"({"keys":[1,[],{"k":[2]}]})")),
            "{\n  \"keys\": [\n    1,\n    [],\n    {\n      \"k\": [\n        2\n      ]\n    }\n  ]\n}");
  std::string export_entries;
  bool first_export = true;
  // The entry writers share the flag: the first call finds it true and writes no comma, and the
  // next one puts a comma and a line break in front. Braces and the final line break are left to
  // the caller, and the last argument is the indentation level.
  json_write_pretty_entry(export_entries, first_export, "addresses", Json::array(), 1);
  json_write_pretty_entry(export_entries, first_export, "accountId", "x", 1);
  EXPECT_EQ(export_entries, "  \"addresses\": [],\n  \"accountId\": \"x\"");

  std::string entries = "{";
  bool first = true;
  json_write_str_entry(entries, first, "id", "a");
  // The optional writers keep an absent value as null instead of leaving the entry out, so the
  // comma logic is the same for both cases.
  json_write_opt_str_entry(entries, first, "displayName", std::nullopt);
  json_write_byte_list_entry(entries, first, "x25519", std::vector<std::uint8_t>{0, 9, 10, 255});
  json_write_opt_u32_entry(entries, first, "deleteAfterDays", std::nullopt);
  json_write_i64_entry(entries, first, "createdAt", -5);
  json_write_bool_entry(entries, first, "leaveOnServer", true);
  entries += "}";
  EXPECT_EQ(entries, R"({"id":"a","displayName":null,"x25519":[0,9,10,255],"deleteAfterDays":null,"createdAt":-5,"leaveOnServer":true})");
}

TEST(Base64, StrictStandardAndUrl) {
  // These bits split into the values 62, 63, 60 and 1, so the first two symbols are the ones in
  // which the two alphabets differ.
  const std::vector<std::uint8_t> bytes{0xFB, 0xFF, 0x01};
  EXPECT_EQ(base::text::base64_encode(bytes), "+/8B");
  EXPECT_EQ(base::text::base64url_encode(bytes), "-_8B");
  EXPECT_EQ(base::text::base64_encode(std::vector<std::uint8_t>{'A'}), "QQ==");
  EXPECT_EQ(*base::text::base64_decode("QUI="), (Bytes{'A', 'B'}));
  EXPECT_EQ(*base::text::base64_decode(""), Bytes{});
  // Strict decoding also refuses unused bits that are not zero. "QQ==" is the byte 'A', while
  // "QR==" differs just in bits that no byte uses, and the error gives the symbol's code, 82 for
  // 'R', with its offset from 0.
  struct Bad {
    const char* text;
    const char* error;
  } bad[] = {
      {"QQ", "Invalid padding"},          {"QQ=", "Invalid padding"},           {"QUI==", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."}, {"QUJ=", "Invalid last symbol 74, offset 2."},
      {"Q===", "Invalid symbol 61, offset 1."},      {"QU I", "Invalid symbol 32, offset 2."},
      {"-_8B", "Invalid symbol 45, offset 0."},      {"QQ==QQ==", "Invalid symbol 61, offset 2."},
  };
  for (const auto& b : bad) EXPECT_EQ(base::text::base64_decode(b.text).error(), b.error) << b.text;
  EXPECT_EQ(*base::text::base64url_decode("-_8B"), bytes);
  // The URL form is written without padding and does not accept it, so the first '=' is an invalid
  // symbol.
  EXPECT_EQ(base::text::base64url_decode("QQ==").error(), "Invalid symbol 61, offset 2.");
  EXPECT_EQ(base::text::base64url_decode("QR").error(), "Invalid last symbol 82, offset 1.");
  // Five symbols leave one over after a group of four; its 6 bits cannot fill a byte, so the
  // length itself is wrong.
  EXPECT_EQ(base::text::base64url_decode("QUJDR").error(), "Invalid input length: 5");
  const std::vector<std::uint8_t> key(32, 7);
  const auto text = base::text::base64_encode(key);
  // 32 bytes are ten groups of three and two bytes more, hence 11 groups of four symbols, the last
  // ending in one '='. Cutting the text to 43 characters below removes that sign.
  EXPECT_EQ(text.size(), 44u);
  EXPECT_TRUE(base::text::base64_decode_exact(text, 32));
  EXPECT_EQ(base::text::base64_decode_exact(text, 33).error(), "expected 33 bytes, got 32");
  EXPECT_FALSE(base::text::base64_decode_exact(text.substr(0, 43), 32));
}

// The decoders mail and SASL read text with: bits after the last byte pass
// unless the canonical form is asked for, and a fault names the length or
// the offset and value of the symbol where decoding stopped.
TEST(Base64, TextFormsAndTheirFaults) {
  using Kind = base::text::Base64Fault::Kind;
  // The explicit length covers three raw bytes and the five letters.
  EXPECT_EQ(base::text::base64_encode(std::string_view("\xFB\xFF\x01hello", 8)), "+/8BaGVsbG8=");
  // A row with bytes expects success, and its last three fields are then ignored. Otherwise they
  // describe the fault: for Length, at holds the length of the text and symbol is 0; for Symbol
  // and LastBits they hold the offset and the character. "aGVsbG9=" decodes to the same "hello" as
  // "aGVsbG8=" unless canonical is set, because '9' differs from '8' in an unused bit.
  struct Case {
    const char* text;
    bool padded, canonical;
    std::optional<std::string> bytes;
    Kind kind;
    std::size_t at;
    std::uint8_t symbol;
  } cases[] = {
      {"aGVsbG8=", true, false, "hello", {}, 0, 0},
      {"aGVsbG9=", true, false, "hello", {}, 0, 0},
      {"aGVsbG9=", true, true, std::nullopt, Kind::LastBits, 6, '9'},
      {"", true, true, "", {}, 0, 0},
      {"aGVsbG8", true, false, std::nullopt, Kind::Length, 7, 0},
      {"aG=sbG8=", true, false, std::nullopt, Kind::Symbol, 2, '='},
      {"aGV$", true, false, std::nullopt, Kind::Symbol, 3, '$'},
      {"QQ==QQ==", true, false, std::nullopt, Kind::Symbol, 2, '='},
      {"aGVsbG8", false, false, "hello", {}, 0, 0},
      {"aGVsbG9", false, false, "hello", {}, 0, 0},
      {"aGVsbG9", false, true, std::nullopt, Kind::LastBits, 6, '9'},
      {"aGVsb", false, false, std::nullopt, Kind::Length, 5, 0},
      {"aGVsbG8=", false, false, std::nullopt, Kind::Symbol, 7, '='},
      {"-_8B", false, false, std::nullopt, Kind::Symbol, 0, '-'},
  };
  for (const auto& c : cases) {
    const auto got = c.padded ? base::text::base64_decode_text_padded(c.text, c.canonical)
                              : base::text::base64_decode_text_unpadded(c.text, c.canonical);
    if (c.bytes) {
      ASSERT_TRUE(got) << c.text;
      EXPECT_EQ(*got, *c.bytes) << c.text;
      // A successful result has no error to look at.
      continue;
    }
    ASSERT_FALSE(got) << c.text;
    EXPECT_EQ(got.error().kind, c.kind) << c.text;
    EXPECT_EQ(got.error().at, c.at) << c.text;
    EXPECT_EQ(got.error().symbol, c.symbol) << c.text;
  }
}

// Builds one recipient block in its binary form: the fingerprint and then four keys, each with its
// length in front. Key k is filled with the byte k, so a reader that mixes up the fields gives a
// visibly different result.
std::string block_bytes(std::string_view fp, std::size_t key_len) {
  std::string out;
  append_leb128(out, fp.size());
  out += fp;
  for (int k = 0; k < 4; ++k) {
    append_leb128(out, key_len);
    out.append(key_len, static_cast<char>(k));
  }
  return out;
}

BinaryResult<std::vector<RecipientBlock>> blocks(const std::string& data) {
  // The span views the bytes of data without copying them, so the string has to outlive the
  // reader.
  BinaryReader in(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
  return read_recipient_blocks(in);
}

TEST(BinaryReader, RecipientBlocksAndForgedCounts) {
  std::string data;
  append_leb128(data, 2);
  // The two blocks use different key lengths; the second fingerprint comes out right only if the
  // first block was consumed to its exact end.
  data += block_bytes("0123 4567", 32) + block_bytes("89AB CDEF", 12);
  auto ok = blocks(data);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[1].fingerprint, "89AB CDEF");
  EXPECT_EQ((*ok)[0].ephX25519, base::text::base64_encode(std::vector<std::uint8_t>(32, 0)));
  EXPECT_TRUE(blocks(std::string(1, '\0'))->empty());
  EXPECT_EQ(blocks("").error().message, kUnexpectedEnd);
  // 0x80 announces another length byte, and none follows.
  EXPECT_EQ(blocks("\x80").error().message, kUnexpectedEnd);

  // A count of one million with ten bytes left reserves nothing and fails
  // when the blocks run out.
  std::string forged;
  append_leb128(forged, 1000000);
  // A block of zero lengths takes five bytes, so these ten hold two empty blocks and the third
  // finds no input.
  forged += std::string(10, '\0');
  EXPECT_EQ(blocks(forged).error().message, kUnexpectedEnd);
  // The largest count and a length prefix far beyond the input.
  std::string huge;
  append_leb128(huge, ~std::uint64_t{0});
  append_leb128(huge, 5);
  huge += "abcde";
  // 2^62 is claimed with nothing left behind it, so the length must be held against the remaining
  // input before it is used.
  append_leb128(huge, std::uint64_t{1} << 62);
  EXPECT_EQ(blocks(huge).error().message, kUnexpectedEnd);
  // Nine bytes carry 63 bits, which leaves room for one more; the tenth byte, 2, would set bit 64.
  EXPECT_EQ(blocks(std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x02", 10)).error().message, "LEB128 length overruns 64 bits");

  // Four bytes carry 28 bits, and 0x10 in the fifth would set bit 32, the first one outside u32.
  std::string u32 = "\xFF\xFF\xFF\xFF\x10";
  BinaryReader r32(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(u32.data()), u32.size()));
  EXPECT_EQ(r32.leb128_u32().error().message, "LEB128 integer overruns 32 bits");
  std::string shortest;
  // 300 is 2 * 128 + 44: the low seven bits come first as 0x2C with the continuation bit, 0xAC,
  // and then 2.
  append_leb128(shortest, 300);
  EXPECT_EQ(shortest, "\xAC\x02");
  std::string invalid_text;
  append_leb128(invalid_text, 1);
  // The fingerprint is a lone lead byte: its length is right, but it is not text.
  invalid_text += block_bytes("\xC3", 1);
  EXPECT_EQ(blocks(invalid_text).error().message, "text is not valid UTF-8");
}

}  // namespace
}  // namespace kelv::core::records
