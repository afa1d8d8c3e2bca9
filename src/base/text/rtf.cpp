/*
 * Unpacks compressed RTF and extracts plain text, plus the HTML that some RTF encapsulates.
 * decompress_rtf reads the header and hands LZFu data to lzfu_decompress; rtf_to_text runs an
 * RtfReader over the unpacked result. The reader walks the input once, sending each piece through
 * rtf_emit, whose flags choose the outputs. Bytes for the code page gather in pending and must be
 * flushed before other output or a flag change, or they would land in the wrong place. Opening
 * braces save the group's flags and closing braces restore them.
 */
#include "base/text/rtf.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "base/text/charsets.h"
#include "base/text/encoding.h"
#include "base/text/unicode.h"
#include "base/text/hex_digit.h"

namespace kelv::base::text {


namespace {

// The initial dictionary content of LZFu. Back references in the data point into it by position,
// so changing, adding or removing one byte would garble the output.
constexpr std::string_view kLzfuPrebuf =
    "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss \\fmodern \\fscript "
    "\\fdecor MS Sans SerifSymbolArialTimes New RomanCourier{\\colortbl\\red0\\green0\\blue0\r\n\\par "
    "\\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";

// Built from single bytes, so it depends on neither alignment nor host byte order. The caller must
// ensure that four bytes exist at the position; decompress_rtf checks for sixteen first.
std::uint32_t read_le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16) |
         (static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Groups whose content is not body text. Reaching one of these words sets skip, which lasts until
// the closing brace of the group restores the earlier value.
constexpr std::array<std::string_view, 35> kSkipDestinations = {
    "fonttbl",   "colortbl",  "stylesheet", "info",     "pict",       "object",   "header",
    "footer",    "headerl",   "headerr",    "headerf",  "footerl",    "footerr",  "footerf",
    "fldinst",   "listtable", "listoverridetable",      "rsidtbl",    "xmlnstbl", "themedata",
    "colorschememapping",     "latentstyles", "datastore", "generator", "filetbl", "revtbl",
    "pgdsctbl",  "mmathPr",   "author",     "operator", "title",      "subject",  "comment",
    "bkmkstart", "bkmkend",
};

// Where decoded text goes: the 8-bit bytes waiting for the code page, the
// two outputs, and the flags of the current group.
struct RtfFlushState {
  explicit RtfFlushState(CharsetDecoder d) : decoder(d) {}
  // Bytes are collected rather than decoded singly, because in a multi-byte code page one
  // character may be spread over two \' escapes.
  std::string pending;
  CharsetDecoder decoder;
  std::string text;
  std::string html;
  bool skip = false;           // an ignored destination
  bool in_html_tag = false;    // inside an encapsulated-HTML tag
  bool html_rtf_only = false;  // text of the RTF rendering only
};

// Text outside encapsulated-HTML tags goes to the text output; tag content
// and text not marked as RTF-only go to the HTML output.
void rtf_emit(RtfFlushState& s, std::string_view piece) {
  if (s.skip) return;
  if (!s.in_html_tag) s.text += piece;
  if (s.in_html_tag || !s.html_rtf_only) s.html += piece;
}

// Called before every control word, group boundary and literal character,
// so that pending 8-bit text keeps its place in the outputs.
void rtf_flush_pending(RtfFlushState& s) {
  if (s.pending.empty()) return;
  const std::string decoded = s.decoder.decode(s.pending);
  s.pending.clear();
  rtf_emit(s, decoded);
}

// What a group saves and its closing brace restores.
struct GroupState {
  int uc = 1;
  bool skip = false;
  bool in_html_tag = false;
  bool html_rtf_only = false;
};

// Serves for one run: run() moves the HTML out and does not reset the state. The input is held as
// a view and must outlive the reader.
class RtfReader {
 public:
  explicit RtfReader(std::string_view in) : in_(in), out_(codepage_decoder(1252)) {}

  RtfText run() {
    std::size_t i = 0;
    const std::size_t n = in_.size();
    // The size limits are tested between tokens, so an output can pass kRtfMaxSize by the last
    // piece added.
    while (i < n && out_.text.size() < kRtfMaxSize && out_.html.size() < kRtfMaxSize) {
      const char c = in_[i];
      // Raw line breaks only wrap the RTF source and are not text; real breaks come from control
      // words such as \par or from a backslash before the line end.
      if (c == '\0' || c == '\n' || c == '\r') {
        ++i;
        continue;
      }
      if (c == '{') {
        rtf_flush_pending(out_);
        destination_ = false;
        // At most 512 groups are saved; deeper ones are only counted. Group 513 raises overflow_
        // and its closing brace lowers it again, so the braces of the saved groups still match
        // their entries.
        if (stack_.size() >= 512) {
          ++overflow_;
        } else {
          stack_.push_back({uc_, out_.skip, out_.in_html_tag, out_.html_rtf_only});
        }
        ++i;
        continue;
      }
      if (c == '}') {
        rtf_flush_pending(out_);
        destination_ = false;
        if (overflow_ > 0) {
          --overflow_;
        } else if (!stack_.empty()) {
          const GroupState& g = stack_.back();
          uc_ = g.uc;
          out_.skip = g.skip;
          out_.in_html_tag = g.in_html_tag;
          out_.html_rtf_only = g.html_rtf_only;
          stack_.pop_back();
        }
        ++i;
        continue;
      }
      if (c != '\\') {
        text_byte(static_cast<unsigned char>(c));
        ++i;
        continue;
      }
      // Backslash.
      if (i + 1 >= n) break;
      const char d = in_[i + 1];
      if (d == '\n' || d == '\r') {
        rtf_flush_pending(out_);
        rtf_emit(out_, "\n");
        i += 2;
      } else if (d == '\'') {
        // Both digits must exist within the input: \'e9 gives 14 * 16 + 9 = 233, a byte that waits
        // for the code page. In a malformed escape the quote is skipped, with one hex digit if
        // there is one.
        if (i + 3 < n && hex_digit_value(in_[i + 2]) >= 0 && hex_digit_value(in_[i + 3]) >= 0) {
          const auto byte = static_cast<unsigned char>(hex_digit_value(in_[i + 2]) * 16 + hex_digit_value(in_[i + 3]));
          if (skip_fallback_ > 0) {
            --skip_fallback_;
          } else {
            out_.pending.push_back(static_cast<char>(byte));
          }
          i += 4;
        } else {
          i += 2;
          if (i < n && hex_digit_value(in_[i]) >= 0) ++i;
        }
      } else if (d == '*') {
        // Only notes that the next control word names an optional destination; apply() decides
        // what becomes of the group. A brace before that word clears the mark.
        destination_ = true;
        i += 2;
      } else if (d == '\\' || d == '{' || d == '}') {
        if (skip_fallback_ > 0) {
          --skip_fallback_;
        } else {
          rtf_flush_pending(out_);
          rtf_emit(out_, std::string_view(&in_[i + 1], 1));
        }
        i += 2;
      } else if (d == '_') {
        rtf_flush_pending(out_);
        rtf_emit(out_, "-");
        i += 2;
      } else if (d == '~') {
        rtf_flush_pending(out_);
        rtf_emit(out_, "\xC2\xA0");
        i += 2;
      } else if (is_letter(d)) {
        i = control_word(i + 1);
      } else {
        i += 2;
      }
    }
    rtf_flush_pending(out_);
    RtfText r;
    r.text = trim(out_.text);
    // HTML is returned only if \fromhtml was seen and something other than white space was
    // collected. Ordinary RTF also fills the HTML buffer, since text not marked as RTF-only goes
    // to both outputs.
    if (from_html_ && !trim(out_.html).empty()) r.html = std::move(out_.html);
    return r;
  }

 private:
  // White space in the Unicode sense: a no-break space or an em space at
  // either end goes too.
  static std::string trim(const std::string& s) { return std::string(trim_unicode_space(s)); }

  void text_byte(unsigned char b) {
    if (skip_fallback_ > 0) {
      --skip_fallback_;
      return;
    }
    // High bytes depend on the code page and wait in pending. An ASCII byte goes straight out,
    // after a flush that keeps the order.
    if (b >= 0x80) {
      out_.pending.push_back(static_cast<char>(b));
      return;
    }
    rtf_flush_pending(out_);
    const char c = static_cast<char>(b);
    rtf_emit(out_, std::string_view(&c, 1));
  }

  // Reads a control word starting at `at` (its first letter); returns the
  // position after it and its delimiter.
  std::size_t control_word(std::size_t at) {
    const std::size_t n = in_.size();
    std::size_t i = at;
    while (i < n && i - at < 32 && is_letter(in_[i])) ++i;
    const std::string_view word = in_.substr(at, i - at);
    std::optional<std::int32_t> param;
    const std::size_t pstart = i;
    if (i < n && (in_[i] == '-' || (in_[i] >= '0' && in_[i] <= '9'))) {
      std::size_t j = i;
      // At most ten characters are taken, sign included, so the value fits easily into 64 bits. A
      // number outside the 32-bit range, such as 9999999999, is consumed but treated as a missing
      // parameter.
      if (in_[j] == '-') ++j;
      while (j < n && j - pstart < 10 && in_[j] >= '0' && in_[j] <= '9') ++j;
      const std::string_view digits = in_.substr(pstart, j - pstart);
      if (digits != "-" && !digits.empty()) {
        std::int64_t v = 0;
        const bool neg = digits.front() == '-';
        for (char c : digits.substr(neg ? 1 : 0)) v = v * 10 + (c - '0');
        if (neg) v = -v;
        if (v >= INT32_MIN && v <= INT32_MAX) param = static_cast<std::int32_t>(v);
      }
      i = j;
    }
    // One space after a control word is its delimiter and not text; a second space would be text.
    if (i < n && in_[i] == ' ' && i + 1 < n) ++i;
    apply(word, param);
    return i;
  }

  void apply(std::string_view word, std::optional<std::int32_t> param) {
    // After \* only htmltag is understood, and any other word hides its group. In {\*\htmltag64
    // <p>} the "<p>" goes to the HTML output alone, as the flag is set until the group closes.
    if (destination_) {
      destination_ = false;
      if (word == "htmltag") {
        out_.in_html_tag = true;
      } else {
        out_.skip = true;
      }
      return;
    }
    if (word == "u") {
      rtf_flush_pending(out_);
      const auto unit = static_cast<char32_t>(static_cast<std::uint32_t>(param.value_or(0)) & 0xFFFF);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_ = unit;
      } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
        if (high_ != 0) {
          std::string s;
          append_utf8(s, 0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00));
          rtf_emit(out_, s);
        }
        high_ = 0;
      } else {
        std::string s;
        append_utf8(s, unit);
        rtf_emit(out_, s);
        high_ = 0;
      }
      skip_fallback_ = uc_;
      return;
    }
    if (word == "uc") {
      uc_ = param ? std::clamp(*param, 0, 8) : 1;
      return;
    }
    if (word == "ansicpg") {
      const std::int32_t cp = param.value_or(1252);
      out_.decoder = codepage_decoder(cp < 1 ? 0 : static_cast<std::uint32_t>(cp));
      return;
    }
    if (word == "htmlrtf") {
      // Pending text was read under the old flag and must be emitted before the flag changes.
      // \htmlrtf and \htmlrtf1 switch it on, \htmlrtf0 switches it off.
      rtf_flush_pending(out_);
      out_.html_rtf_only = !(param && *param == 0);
      return;
    }
    if (word == "fromhtml") {
      from_html_ = true;
      return;
    }
    struct Replacement {
      std::string_view word;
      std::string_view text;
    };
    static constexpr Replacement kReplacements[] = {
        {"par", "\n"},           {"row", "\n"},          {"line", "\n"},         {"sect", "\n"},
        {"page", "\n"},          {"tab", "\t"},          {"cell", "\t"},         {"emdash", "\xE2\x80\x94"},
        {"endash", "\xE2\x80\x93"}, {"bullet", "\xE2\x80\xA2"}, {"lquote", "\xE2\x80\x98"},
        {"rquote", "\xE2\x80\x99"}, {"ldblquote", "\xE2\x80\x9C"}, {"rdblquote", "\xE2\x80\x9D"},
        {"emspace", " "},        {"enspace", " "},       {"qmspace", " "},
    };
    for (const auto& r : kReplacements) {
      // The whole word must match, so \pard, which resets paragraph formatting, does not produce
      // the line break of \par.
      if (r.word == word) {
        rtf_flush_pending(out_);
        rtf_emit(out_, r.text);
        return;
      }
    }
    // These destinations are recognised without \* too. Words found nowhere have no effect, and
    // the text in their group is kept.
    if (std::find(kSkipDestinations.begin(), kSkipDestinations.end(), word) != kSkipDestinations.end()) {
      out_.skip = true;
    }
  }

  std::string_view in_;
  RtfFlushState out_;
  int uc_ = 1;
  std::vector<GroupState> stack_;
  std::size_t overflow_ = 0;
  int skip_fallback_ = 0;
  // A high surrogate waiting for its low half; 0 means none.
  char32_t high_ = 0;
  bool destination_ = false;
  bool from_html_ = false;
};

}  // namespace

// The dictionary is a ring of 4096 bytes that receives each output byte, starting right after the
// preset text. A payload that ends early is no failure: what was decoded up to there is returned.
std::string lzfu_decompress(std::string_view payload, std::size_t raw_size) {
  raw_size = std::min(raw_size, kRtfMaxSize);
  std::array<char, 4096> dict{};
  std::copy(kLzfuPrebuf.begin(), kLzfuPrebuf.end(), dict.begin());
  std::size_t write = kLzfuPrebuf.size();
  std::string out;
  // raw_size comes from the message header, so at most 1 MiB is reserved up front; the string
  // grows further only if the data really fills it.
  out.reserve(std::min<std::size_t>(raw_size, 1 << 20));
  std::size_t i = 0;
  while (i < payload.size() && out.size() < raw_size) {
    const auto control = static_cast<unsigned char>(payload[i++]);
    for (int bit = 0; bit < 8 && out.size() < raw_size; ++bit) {
      // The control byte describes the next eight items, lowest bit first: 0 is a literal byte, 1
      // a two-byte reference.
      if ((control & (1u << bit)) == 0) {
        if (i >= payload.size()) return out;
        const char c = payload[i++];
        out.push_back(c);
        dict[write] = c;
        write = (write + 1) % 4096;
        continue;
      }
      if (i + 1 >= payload.size()) return out;
      // The reference is big-endian, with twelve bits of position and four bits of length less 2:
      // 0x0143 means position 20 and length 3 + 2 = 5.
      const unsigned ref = (static_cast<unsigned char>(payload[i]) << 8) | static_cast<unsigned char>(payload[i + 1]);
      i += 2;
      std::size_t offset = ref >> 4;
      const std::size_t length = (ref & 0xF) + 2;
      // A reference to the current write position is the end marker of the format.
      if (offset == write) return out;
      // Copies byte by byte because source and target may overlap: a position one behind write
      // with length 5 repeats the last byte five times. A block copy would read bytes not yet
      // written.
      for (std::size_t k = 0; k < length && out.size() < raw_size; ++k) {
        const char c = dict[offset];
        offset = (offset + 1) % 4096;
        out.push_back(c);
        dict[write] = c;
        write = (write + 1) % 4096;
      }
    }
  }
  if (out.size() > raw_size) out.resize(raw_size);
  return out;
}

std::optional<std::string> decompress_rtf(std::string_view bytes) {
  // The header takes sixteen bytes: compressed size, raw size, type and four more that are not
  // read here.
  if (bytes.size() < 16) return std::nullopt;
  const std::uint32_t compressed = read_le32(bytes, 0);
  const std::size_t raw = std::min<std::size_t>(read_le32(bytes, 4), kRtfMaxSize);
  const std::string_view type = bytes.substr(8, 4);
  std::string_view whole = bytes;
  // The compressed size does not count its own four bytes, hence the + 4. Anything beyond that end
  // is cut off, and a size larger than the input leaves the input as it is.
  if (whole.size() > static_cast<std::size_t>(compressed) + 4) whole = whole.substr(0, static_cast<std::size_t>(compressed) + 4);
  const std::string_view payload = whole.size() > 16 ? whole.substr(16) : std::string_view();
  // "MELA" marks stored, uncompressed data, which is only cut to the smaller of the stated size
  // and what is present. Any type other than the two known ones gives nullopt.
  if (type == "MELA") return std::string(payload.substr(0, std::min(raw, payload.size())));
  if (type == "LZFu") return lzfu_decompress(payload, raw);
  return std::nullopt;
}

RtfText rtf_to_text(std::string_view rtf) { return RtfReader(rtf).run(); }

}  // namespace kelv::base::text
