#include "base/text/encoding.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "hex_bytes.h"
#include "support/temp_dir.h"

namespace kelv::base::text {
namespace {

using test::hex_bytes;

// ---------------------------------------------------------------------------
// Differential test against Node's TextDecoder.

std::uint32_t mulberry32_next(std::uint32_t& a) {
  a += 0x6D2B79F5u;
  std::uint32_t t = a;
  t = (t ^ (t >> 15)) * (t | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return t ^ (t >> 14);
}

std::uint32_t fnv1a(std::string_view s) {
  std::uint32_t h = 0x811c9dc5u;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x01000193u;
  }
  return h;
}

// Bytes with which Node's decoder (built on ICU's converters) is known to
// differ from the Encoding Standard; random strings for these labels leave
// them out. Everything else is compared. The standard's behaviour on those
// bytes is checked by the table of ErrorHandlingOfTheStandard.
std::set<int> node_deviations(Encoding e) {
  std::set<int> out;
  auto range = [&](int a, int b) {
    for (int x = a; x <= b; ++x) out.insert(x);
  };
  switch (e) {
    case Encoding::Ibm866:  // ICU swaps three IBM control codes
      out.insert(0x1A);
      out.insert(0x1C);
      out.insert(0x7F);
      break;
    case Encoding::Windows1252:  // Node decodes these labels as ISO-8859-1
      range(0x80, 0x9F);
      out.insert(0xFF);
      break;
    case Encoding::Windows874:  // ICU maps the unassigned bytes to private use
      range(0xDB, 0xDE);
      range(0xFC, 0xFF);
      break;
    case Encoding::Windows1255:  // U+05BA at 0xCA is missing from ICU's table
      out.insert(0xCA);
      break;
    case Encoding::Koi8U:  // ICU has plain KOI8-U, the standard KOI8-RU letters
      out.insert(0xAE);
      out.insert(0xBE);
      break;
    case Encoding::Big5:  // ICU has windows-950 with private use, not HKSCS
      range(0x80, 0xA0);
      range(0xC6, 0xC8);
      range(0xFA, 0xFF);
      break;
    case Encoding::EucKr:  // ICU has EUC-KR without the windows-949 extension,
                           // whose trail bytes include the ASCII letters
      range(0x41, 0x5A);
      range(0x61, 0x7A);
      range(0x80, 0xA0);
      out.insert(0xA2);
      out.insert(0xC9);
      out.insert(0xFE);
      break;
    case Encoding::EucJp:  // ICU reads a non-ASCII byte that breaks a
                           // sequence again; the standard consumes it
      range(0x80, 0xA0);
      break;
    case Encoding::ShiftJis:  // ICU swaps three control codes and reads
                              // 0x80 as an error; see also shift_jis_pairs
      out.insert(0x1A);
      out.insert(0x1C);
      out.insert(0x7F);
      range(0x80, 0xA0);
      range(0xE0, 0xFF);
      break;
    case Encoding::Iso2022Jp:  // ICU drops a broken escape sequence whole,
                               // returns to ASCII at a control code, says
                               // nothing of a lone final lead byte and
                               // reports a run of bytes above 0x7F, or of
                               // empty escapes, once; the tokens below
                               // avoid all five
      range(0x00, 0xFF);
      break;
    default: break;
  }
  return out;
}

bool node_supports(Encoding e) {
  return e != Encoding::Iso8859_16 && e != Encoding::XUserDefined && e != Encoding::Replacement;
}

void run_node_differential(int count) {
  constexpr int kMaxLen = 24;
  nlohmann::json request;
  request["count"] = count;
  request["maxLen"] = kMaxLen;
  struct Case {
    std::string label;
    Encoding enc;
    std::uint32_t seed;
    std::vector<std::string> alphabet;
    std::string suffix;
  };
  std::vector<Case> cases;
  std::uint32_t seed = 12345;
  for (const auto& l : all_encoding_labels()) {
    if (!node_supports(l.encoding)) continue;
    const auto skip = node_deviations(l.encoding);
    Case c{std::string(l.label), l.encoding, seed += 7919, {}, {}};
    // Half of the alphabet is ASCII, so that multi-byte sequences are
    // broken by ASCII bytes as often as they are completed.
    std::vector<int> all;
    for (int b = 0; b < 0x80; b += 2) all.push_back(b);
    for (int b : {0x1B, 0x24, 0x28, 0x42}) all.push_back(b);
    for (int b = 0x80; b <= 0xFF; ++b) all.push_back(b);
    for (int b : all) {
      if (!skip.contains(b)) c.alphabet.emplace_back(1, static_cast<char>(b));
    }
    if (l.encoding == Encoding::ShiftJis) {
      // ICU consumes an ASCII byte after a lead byte when the pair has no
      // mapping, where the standard reads it again: two-byte tokens keep
      // lead bytes paired, and pairs with an ASCII trail only when mapped.
      for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; trail += 3) {
          if (trail == 0x7F) continue;
          const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
          if (trail < 0x80 && decode_with(Encoding::ShiftJis, pair) == "\xEF\xBF\xBD" + pair.substr(1)) continue;
          c.alphabet.push_back(pair);
        }
      }
    }
    if (l.encoding == Encoding::Iso2022Jp) {
      for (int a = 0x21; a <= 0x7E; a += 5) {
        for (int b = 0x21; b <= 0x7E; b += 3) c.alphabet.push_back({static_cast<char>(a), static_cast<char>(b)});
      }
      // Each escape carries two characters: ICU reports a run of escapes
      // with nothing between them once, the standard once per escape.
      for (const char* esc : {"\x1B$B!!", "\x1B$@!!", "\x1B(B!!", "\x1B(J!!", "\x1B(I!!"}) c.alphabet.emplace_back(esc);
    }
    nlohmann::json jc;
    // The standard's gbk decoder is the gb18030 decoder; Node's gbk is
    // ICU's windows-936, so the reference is Node's gb18030.
    if (l.encoding == Encoding::Gbk) jc["nodeLabel"] = "gb18030";
    jc["label"] = c.label;
    jc["seed"] = c.seed;
    nlohmann::json tokens = nlohmann::json::array();
    for (const auto& t : c.alphabet) {
      std::vector<int> v;
      for (unsigned char b : t) v.push_back(b);
      tokens.push_back(v);
    }
    jc["alphabet"] = tokens;
    request["cases"].push_back(jc);
    cases.push_back(std::move(c));
  }
  test::TempDir dir;
  const auto in_path = dir / "request.json";
  const auto out_path = dir / "hashes.txt";
  {
    std::ofstream f(in_path);
    f << request.dump();
  }
  const std::string cmd = "node '" KELV_TEXT_TOOLS "/text_decoder_hashes.js' < '" + in_path.string() +
                          "' > '" + out_path.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f(out_path);
  std::string line;
  std::size_t case_no = 0;
  int mismatches = 0;
  std::map<std::string, int> per_encoding;
  while (std::getline(f, line) && case_no < cases.size()) {
    const Case& c = cases[case_no++];
    std::istringstream ls(line);
    std::string label;
    ls >> label;
    ASSERT_EQ(label, c.label);
    std::uint32_t rnd = c.seed;
    for (int i = 0; i < count; ++i) {
      const auto len = mulberry32_next(rnd) % (kMaxLen + 1);
      std::string bytes;
      for (std::uint32_t k = 0; k < len; ++k) bytes += c.alphabet[mulberry32_next(rnd) % c.alphabet.size()];
      bytes += c.suffix;
      std::string node_hash;
      ls >> node_hash;
      const std::string ours = decode_with(c.enc, bytes);
      std::ostringstream h;
      h << std::hex << fnv1a(ours);
      if (h.str() != node_hash) {
        ++per_encoding[std::string(encoding_name(c.enc))];
        if (++mismatches, per_encoding[std::string(encoding_name(c.enc))] <= 3) {
          ADD_FAILURE() << c.label << " input " << hex_bytes(bytes) << "ours " << hex_bytes(ours);
        }
      }
    }
  }
  EXPECT_EQ(case_no, cases.size());
  EXPECT_EQ(mismatches, 0);
  for (const auto& [name, n] : per_encoding) ADD_FAILURE() << name << ": " << n << " mismatches";
}

// The normal run takes 10,000 strings per label; the sweep build (label
// slow) takes ten times as many.
#ifndef KELV_TEXT_SWEEP_COUNT
#define KELV_TEXT_SWEEP_COUNT 10000
#endif

TEST(EncodingDifferential, EveryLabelAgainstNodeTextDecoder) { run_node_differential(KELV_TEXT_SWEEP_COUNT); }

}  // namespace
}  // namespace kelv::base::text

#include "base/text/header_text.h"
#include "base/text/idna.h"

namespace kelv::base::text {
namespace {

// UTS 46 ToASCII against Node's url.domainToASCII (an implementation of its
// own, not ICU's) on random domains built from pieces that exercise the
// mapping, deviation characters, joiners and punycode labels. The pieces
// come from long-assigned blocks, so that differences in the two sides'
// Unicode versions do not show. Right-to-left letters stay out (Node does
// not apply the bidi rule), and so do the characters that end a host in a
// URL ("#", "%", space), which Node's URL parser cuts at. Punycode labels
// appear only whole and valid: the two sides read a malformed "xn--" label
// differently (Node keeps it, ICU refuses it, as UTS 46 asks), and ZWNJ
// stays out (Node skips its contextual rule).
TEST(IdnaDifferential, ToAsciiAgainstNodeDomainToAscii) {
  const std::vector<std::string> pieces = {
      "a", "b", "Z", "0", "9", "-",
      "\xC3\xA9", "\xC3\x9F", "\xC3\x9C", "\xC3\xB1",                   // é ß Ü ñ
      "\xCF\x82", "\xCE\xA3", "\xCE\xB1",                               // ς Σ α
      "\xD0\xB0", "\xD0\x96", "\xD1\x80",                               // а Ж р
      "\xE6\x97\xA5", "\xE6\x9C\xAC", "\xE3\x81\x82", "\xED\x95\x9C",   // 日 本 あ 한
      "\xE2\x80\x8D", "\xCC\x81", "\xE0\xA5\x8D",                     // ZWJ acute virama
      "\xE0\xA4\x95",                                                   // क
      "\xEF\xBC\xA1", "\xE2\x84\xAA", "\xEF\xAC\x81",                   // Ａ K(kelvin) ﬁ
      "\xC2\xAD", "\xE2\x91\xA0", "\xE2\x80\x94",                       // soft hyphen ① —
      "_", "*", "!",
  };
  const std::vector<std::string> dots = {".", "\xE3\x80\x82", "\xEF\xBC\x8E"};  // . 。 ．
  std::uint32_t rnd = 777;
  std::vector<std::string> domains;
  for (int i = 0; i < 20000; ++i) {
    std::string d;
    const int labels = 1 + static_cast<int>(mulberry32_next(rnd) % 3);
    for (int l = 0; l < labels; ++l) {
      if (l > 0) d += dots[mulberry32_next(rnd) % dots.size()];
      if (mulberry32_next(rnd) % 10 == 0) {
        d += (mulberry32_next(rnd) % 2) ? "xn--caf-dma" : "XN--bcher-kva";
        continue;
      }
      const int n = 1 + static_cast<int>(mulberry32_next(rnd) % 6);
      for (int k = 0; k < n; ++k) d += pieces[mulberry32_next(rnd) % pieces.size()];
    }
    // Keep the last label alphabetic so that no side reads an IPv4 address.
    d += ".com";
    domains.push_back(std::move(d));
  }
  test::TempDir dir;
  {
    std::ofstream f(dir / "domains.json");
    f << nlohmann::json(domains).dump();
  }
  const std::string cmd = "node '" KELV_TEXT_TOOLS "/domain_to_ascii.js' < '" + (dir / "domains.json").string() +
                          "' > '" + (dir / "ascii.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::ifstream f(dir / "ascii.txt");
  std::string line;
  int mismatches = 0;
  std::size_t i = 0;
  for (; i < domains.size() && std::getline(f, line); ++i) {
    const auto ours = idna_to_ascii(domains[i]);
    const std::string got = ours ? ascii_lower(*ours) : "!";
    if (got != line && ++mismatches <= 20) {
      ADD_FAILURE() << hex_bytes(domains[i]) << " ours " << got << " node " << line;
    }
  }
  EXPECT_EQ(i, domains.size());
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace kelv::base::text
