/*
 * Turns a JSON tokenizer description into lists of steps plus a vocabulary, then uses them to map
 * text to token ids. Reading flattens nested sequences into two ordered lists, one that rewrites
 * the whole text and one that cuts it into words. Encoding runs the first list, then the second,
 * and then looks each word up piece by piece, longest match first. Text is held as UTF-32 between
 * steps so that one element is one character, and goes back to UTF-8 for the vocabulary lookup.
 * Encoding changes no member.
 */
#include "core/search/tokenizer.h"

#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include "base/text/encoding.h"
#include "base/text/unicode.h"

namespace kelv::core::search {

using json = nlohmann::json;

// One enum serves both lists. read_step decides by list which kinds are accepted, so normalize
// never meets the whitespace kinds and split never meets the Unicode forms.
enum class StepKind {
  Bert,  // normaliser or pre-tokeniser, by the list it sits in
  Lowercase,
  StripAccents,
  Nfc,
  Nfd,
  Nfkc,
  Nfkd,
  Whitespace,
  WhitespaceSplit,
};

// The four flags matter only to normalize_bert; the other kinds, and Bert as a pre-tokeniser,
// ignore them.
struct Tokenizer::Step {
  StepKind kind;
  bool clean_text = true;
  bool chinese_chars = true;
  bool strip_accents = false;
  bool lowercase = true;
};

namespace {

using Steps = std::vector<std::shared_ptr<const Tokenizer::Step>>;
using Fail = std::unexpected<std::string>;

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t pos = 0;
  while (pos < s.size()) out.push_back(base::text::next_code_point(s, pos));
  return out;
}

std::string to_utf8(const std::u32string& s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) base::text::append_utf8(out, c);
  return out;
}

bool all_ascii(const std::u32string& s) {
  return std::all_of(s.begin(), s.end(), [](char32_t c) { return c < 0x80; });
}

// Falls back to the unchanged input when ICU cannot supply the normaliser or fails to normalise,
// so the caller sees no error.
std::u32string icu_normalize(const std::u32string& s, StepKind kind) {
  if (all_ascii(s)) return s;  // every normal form leaves ASCII alone
  UErrorCode st = U_ZERO_ERROR;
  const icu::Normalizer2* n = nullptr;
  switch (kind) {
    case StepKind::Nfc: n = icu::Normalizer2::getNFCInstance(st); break;
    case StepKind::Nfd: n = icu::Normalizer2::getNFDInstance(st); break;
    case StepKind::Nfkc: n = icu::Normalizer2::getNFKCInstance(st); break;
    default: n = icu::Normalizer2::getNFKDInstance(st); break;
  }
  if (U_FAILURE(st) || !n) return s;
  const auto in = icu::UnicodeString::fromUTF32(reinterpret_cast<const UChar32*>(s.data()),
                                                static_cast<std::int32_t>(s.size()));
  icu::UnicodeString out = n->normalize(in, st);
  if (U_FAILURE(st)) return s;
  // Sized in code points, not UTF-16 units: a character above U+FFFF takes two units in `out` but
  // one slot in `r`.
  std::u32string r(static_cast<std::size_t>(out.countChar32()), U'\0');
  UErrorCode st2 = U_ZERO_ERROR;
  out.toUTF32(reinterpret_cast<UChar32*>(r.data()), static_cast<std::int32_t>(r.size()), st2);
  return r;
}

std::u32string lowercase(const std::u32string& s) {
  if (all_ascii(s)) {
    std::u32string r = s;
    for (char32_t& c : r)
      if (c >= 'A' && c <= 'Z') c += 32;
    return r;
  }
  return to_u32(base::text::lower_full(to_utf8(s)));
}

// Drops only marks that stand as characters of their own. A precomposed "é" (U+00E9) is a letter
// and stays, so accents vanish only if the text was decomposed before.
std::u32string strip_marks(const std::u32string& s) {
  std::u32string r;
  r.reserve(s.size());
  for (char32_t c : s)
    if (u_charType(static_cast<UChar32>(c)) != U_NON_SPACING_MARK) r.push_back(c);
  return r;
}

bool bert_is_control(char32_t c) {
  // Unicode classes these three as control characters too; they are exempt here so that
  // normalize_bert turns them into spaces instead of deleting them and joining the words around
  // them.
  if (c == '\t' || c == '\n' || c == '\r') return false;
  const auto t = u_charType(static_cast<UChar32>(c));
  return t == U_CONTROL_CHAR || t == U_FORMAT_CHAR || t == U_UNASSIGNED || t == U_PRIVATE_USE_CHAR;
}

bool bert_is_whitespace(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Ideograph blocks only. Kana and Hangul lie outside these ranges, so they are not isolated and
// stay in runs like other letters.
bool is_chinese_char(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2A6DF) ||
         (c >= 0x2A700 && c <= 0x2B73F) || (c >= 0x2B740 && c <= 0x2B81F) || (c >= 0x2B920 && c <= 0x2CEAF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

bool is_punctuation(char32_t c) {
  // In ASCII, symbols count as punctuation as well, which Unicode's own classes would not give:
  // "$" and "+" split a word, while "€" goes to u_ispunct and does not.
  if (c < 0x80) return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
                       (c >= 0x7B && c <= 0x7E);
  return u_ispunct(static_cast<UChar32>(c));
}

bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return base::text::is_white_space(c);
}

// The word characters of the Whitespace pre-tokeniser (\w): letters, marks,
// decimal digits, connector punctuation and the joiners.
bool is_word_char(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  const auto t = u_charType(static_cast<UChar32>(c));
  return base::text::is_alphabetic(c) || t == U_NON_SPACING_MARK || t == U_ENCLOSING_MARK ||
         t == U_COMBINING_SPACING_MARK || t == U_DECIMAL_DIGIT_NUMBER || t == U_CONNECTOR_PUNCTUATION ||
         c == 0x200C || c == 0x200D;
}

// Cleans and spaces out characters one by one, then strips accents and lowercases the whole
// result. Every part depends on its own flag.
std::u32string normalize_bert(const Tokenizer::Step& st, const std::u32string& in) {
  std::u32string s;
  s.reserve(in.size());
  for (char32_t c : in) {
    if (st.clean_text) {
      // Dropped characters leave no gap: "a", U+0000, "b" becomes "ab".
      if (c == 0 || c == 0xFFFD || bert_is_control(c)) continue;
      if (bert_is_whitespace(c)) c = ' ';
    }
    if (st.chinese_chars && is_chinese_char(c)) {
      // The spaces make each ideograph a word of its own once a pre-tokeniser splits on
      // whitespace. Two in a row get two spaces between them, which split discards.
      s.push_back(' ');
      s.push_back(c);
      s.push_back(' ');
    } else {
      s.push_back(c);
    }
  }
  // Decomposing first is what lets strip_marks work: "é" becomes "e" plus U+0301, and the mark is
  // then removed.
  if (st.strip_accents) s = strip_marks(icu_normalize(s, StepKind::Nfd));
  if (st.lowercase) s = lowercase(s);
  return s;
}

// Each step takes the output of the one before, so the order in the description matters:
// StripAccents after NFD removes accents that it would leave after NFC.
std::u32string normalize(const Steps& steps, std::u32string s) {
  for (const auto& st : steps) {
    switch (st->kind) {
      case StepKind::Bert: s = normalize_bert(*st, s); break;
      case StepKind::Lowercase: s = lowercase(s); break;
      case StepKind::StripAccents: s = strip_marks(s); break;
      case StepKind::Nfc:
      case StepKind::Nfd:
      case StepKind::Nfkc:
      case StepKind::Nfkd: s = icu_normalize(s, st->kind); break;
      default: break;
    }
  }
  return s;
}

// Splits every piece: spaces are dropped; with `punct`, each punctuation
// character becomes a piece of its own; with `runs`, runs of word
// characters and runs of other characters are pieces.
std::vector<std::u32string> split(const std::vector<std::u32string>& pieces, StepKind kind) {
  // For "a--b", Bert gives "a", "-", "-", "b"; Whitespace gives "a", "--", "b"; WhitespaceSplit
  // keeps it whole. No empty piece is ever emitted.
  std::vector<std::u32string> out;
  for (const auto& p : pieces) {
    std::u32string cur;
    int cur_class = -1;  // Whitespace: 1 word run, 0 other run
    auto flush = [&] {
      if (!cur.empty()) out.push_back(std::move(cur));
      cur.clear();
      cur_class = -1;
    };
    for (char32_t c : p) {
      if (is_space(c)) {
        flush();
        continue;
      }
      if (kind == StepKind::Bert) {
        if (is_punctuation(c)) {
          // The word so far must go out first, or the punctuation would come before it.
          flush();
          out.push_back(std::u32string(1, c));
          continue;
        }
      } else if (kind == StepKind::Whitespace) {
        const int cls = is_word_char(c) ? 1 : 0;
        // flush resets cur_class to -1, so the new class has to be set after it. On the first
        // character of a run, flush has nothing to emit.
        if (cls != cur_class) flush();
        cur_class = cls;
      }
      cur.push_back(c);
    }
    flush();
  }
  return out;
}

std::expected<std::shared_ptr<const Tokenizer::Step>, std::string> read_step(const json& j, bool normalizer,
                                                                              Steps& into, int depth);

// Appends the steps to `into` in document order, so a Sequence within a Sequence ends up flat.
// Null or an absent member means no steps. After an error `into` may hold the steps read so far;
// from_json then discards the whole tokenizer.
std::expected<void, std::string> read_steps(const json& j, bool normalizer, Steps& into, int depth) {
  if (j.is_null()) return {};
  // Bounds the recursion. The outermost step has depth 0, so a non-null step at depth 9 is
  // refused.
  if (depth > kTokenizerMaxDepth) return Fail("steps nested too deeply");
  if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) return Fail("step without a type");
  const std::string type = j["type"].get<std::string>();
  if (type == "Sequence") {
    const char* member = normalizer ? "normalizers" : "pretokenizers";
    if (!j.contains(member) || !j[member].is_array()) return Fail("Sequence without its list");
    for (const auto& e : j[member]) {
      auto r = read_steps(e, normalizer, into, depth + 1);
      if (!r) return r;
    }
    return {};
  }
  auto s = read_step(j, normalizer, into, depth);
  if (!s) return Fail(s.error());
  into.push_back(*s);
  return {};
}

// Relies on read_steps having checked that `type` is a string. A flag that is missing, null or not
// a boolean takes its fallback.
std::expected<std::shared_ptr<const Tokenizer::Step>, std::string> read_step(const json& j, bool normalizer, Steps&,
                                                                              int) {
  const std::string type = j["type"].get<std::string>();
  auto st = std::make_shared<Tokenizer::Step>();
  auto flag = [&](const char* name, bool fallback) {
    return j.contains(name) && j[name].is_boolean() ? j[name].get<bool>() : fallback;
  };
  if (normalizer) {
    if (type == "BertNormalizer") {
      st->kind = StepKind::Bert;
      st->clean_text = flag("clean_text", true);
      st->chinese_chars = flag("handle_chinese_chars", true);
      st->lowercase = flag("lowercase", true);
      // Has to follow the lowercase flag, which is its fallback: with lowercase true and
      // strip_accents null, accents are stripped; an explicit false keeps them.
      st->strip_accents = flag("strip_accents", st->lowercase);
    } else if (type == "Lowercase") {
      st->kind = StepKind::Lowercase;
    } else if (type == "StripAccents") {
      st->kind = StepKind::StripAccents;
    } else if (type == "NFC") {
      st->kind = StepKind::Nfc;
    } else if (type == "NFD") {
      st->kind = StepKind::Nfd;
    } else if (type == "NFKC") {
      st->kind = StepKind::Nfkc;
    } else if (type == "NFKD") {
      st->kind = StepKind::Nfkd;
    } else {
      return Fail("unsupported normalizer " + type);
    }
  } else {
    if (type == "BertPreTokenizer") st->kind = StepKind::Bert;
    else if (type == "Whitespace") st->kind = StepKind::Whitespace;
    else if (type == "WhitespaceSplit") st->kind = StepKind::WhitespaceSplit;
    else return Fail("unsupported pre_tokenizer " + type);
  }
  return st;
}

// Negative, fractional, null or absent values all give nullopt, which leaves the caller's default
// in place or the limit unset.
std::optional<std::size_t> size_member(const json& j, const char* name) {
  if (!j.is_object() || !j.contains(name) || !j[name].is_number_unsigned()) return std::nullopt;
  return j[name].get<std::size_t>();
}

}  // namespace

std::expected<Tokenizer, std::string> Tokenizer::from_json(std::string_view text) {
  json doc = json::parse(text.begin(), text.end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return Fail("not a JSON object");
  Tokenizer t;
  if (auto r = read_steps(doc.value("normalizer", json()), true, t.normalizers_, 0); !r) return Fail(r.error());
  if (auto r = read_steps(doc.value("pre_tokenizer", json()), false, t.pre_tokenizers_, 0); !r) return Fail(r.error());

  const json model = doc.value("model", json());
  if (!model.is_object()) return Fail("no model");
  // A WordPiece model may leave its type out; its vocabulary says what it is.
  const std::string type = model.contains("type") && model["type"].is_string() ? model["type"].get<std::string>()
                                                                               : std::string("WordPiece");
  if (type != "WordPiece") return Fail("unsupported model " + type);
  if (!model.contains("vocab") || !model["vocab"].is_object()) return Fail("WordPiece without a vocabulary");
  const auto& vocab = model["vocab"];
  // Checked before the reserve, so an oversized vocabulary does not cause a second large
  // allocation.
  if (vocab.size() > kTokenizerMaxVocab) return Fail("vocabulary too large");
  t.vocab_.reserve(vocab.size());
  for (auto it = vocab.begin(); it != vocab.end(); ++it) {
    // Compared as 64 bits before narrowing; otherwise 4294967296 would wrap to id 0.
    if (!it.value().is_number_unsigned() || it.value().get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return Fail("vocabulary id out of range for " + it.key());
    t.vocab_.emplace(it.key(), it.value().get<std::uint32_t>());
  }
  if (model.contains("unk_token") && model["unk_token"].is_string()) {
    auto u = t.vocab_.find(model["unk_token"].get<std::string>());
    // An unknown token that is not in the vocabulary is no error here. unk_id_ stays empty, and
    // encode fails at the first word that needs it.
    if (u != t.vocab_.end()) t.unk_id_ = u->second;
  }
  if (model.contains("continuing_subword_prefix") && model["continuing_subword_prefix"].is_string())
    t.prefix_ = model["continuing_subword_prefix"].get<std::string>();
  if (auto m = size_member(model, "max_input_chars_per_word")) t.max_word_chars_ = *m;

  const json trunc = doc.value("truncation", json());
  if (trunc.is_object()) {
    t.truncate_to_ = size_member(trunc, "max_length");
    if (trunc.contains("direction") && trunc["direction"] == "Left") return Fail("unsupported truncation direction");
  }
  const json pad = doc.value("padding", json());
  if (pad.is_object()) {
    // Only a strategy object with a Fixed member pads. A strategy given as a plain string leaves
    // pad_to_ empty, so no padding is added.
    if (pad.contains("strategy") && pad["strategy"].is_object()) t.pad_to_ = size_member(pad["strategy"], "Fixed");
    if (auto id = size_member(pad, "pad_id"); id && *id <= std::numeric_limits<std::uint32_t>::max())
      t.pad_id_ = static_cast<std::uint32_t>(*id);
  }
  return t;
}

std::expected<std::vector<std::uint32_t>, std::string> Tokenizer::encode(std::string_view text) const {
  std::vector<std::u32string> pieces{normalize(normalizers_, to_u32(text))};
  // Each pre-tokeniser splits the pieces of the one before. With none, the whole normalised text,
  // spaces included, is looked up as one word.
  for (const auto& st : pre_tokenizers_) pieces = split(pieces, st->kind);
  std::vector<std::uint32_t> ids;
  std::string candidate;
  std::vector<std::uint32_t> word_ids;
  for (const auto& piece : pieces) {
    if (piece.empty()) continue;
    const std::string word = to_utf8(piece);
    auto unknown = [&]() -> bool {
      if (!unk_id_) return false;
      ids.push_back(*unk_id_);
      return true;
    };
    // Counts characters, not bytes, and a word of exactly the limit is still searched. The limit
    // also bounds the search below: 100 characters need at most 100 + 99 + ... + 1 = 5050 lookups.
    if (piece.size() > max_word_chars_) {
      if (!unknown()) return Fail("word needs the unknown token, which the vocabulary lacks");
      continue;
    }
    // Character boundaries of the word in UTF-8, for the greedy search.
    std::vector<std::size_t> bounds;
    bounds.reserve(piece.size() + 1);
    for (std::size_t pos = 0; pos < word.size();) {
      // Cuts may fall only between characters. "é1" gives the bounds 0, 2 and 3, as "é" takes two
      // bytes.
      bounds.push_back(pos);
      (void)base::text::next_code_point(word, pos);
    }
    bounds.push_back(word.size());
    word_ids.clear();
    bool bad = false;
    std::size_t start = 0;
    const std::size_t n = bounds.size() - 1;
    // Greedy, longest piece first, without going back. With "un", "##aff" and "##able" in the
    // vocabulary, "unaffable" shrinks to "un" (end 2), goes on with "##aff" (end 5) and finishes
    // with "##able" (end 9).
    while (start < n) {
      std::size_t end = n;
      std::optional<std::uint32_t> found;
      while (start < end) {
        candidate.clear();
        if (start > 0) candidate = prefix_;
        candidate.append(word, bounds[start], bounds[end] - bounds[start]);
        if (auto it = vocab_.find(candidate); it != vocab_.end()) {
          found = it->second;
          break;
        }
        --end;
      }
      // One stretch without a match makes the whole word a single unknown token. The ids found so
      // far sit in word_ids, not in ids, so they can be thrown away.
      if (!found) {
        bad = true;
        break;
      }
      word_ids.push_back(*found);
      start = end;
    }
    if (bad) {
      if (!unknown()) return Fail("word needs the unknown token, which the vocabulary lacks");
    } else {
      ids.insert(ids.end(), word_ids.begin(), word_ids.end());
    }
  }
  // Cut first, then pad. With both at 128, 200 ids become 128, and 50 ids get 78 pad ids appended.
  if (truncate_to_ && ids.size() > *truncate_to_) ids.resize(*truncate_to_);
  if (pad_to_ && ids.size() < *pad_to_) ids.resize(*pad_to_, pad_id_);
  return ids;
}

}  // namespace kelv::core::search
