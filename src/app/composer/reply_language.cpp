/*
 * Chooses the language a reply is written in by trying sources from the surest to the weakest. A
 * declared language tag wins outright; next comes the language of an attribution line above the
 * quoted message, then a measure of the writer's own text by script and common words, and last the
 * caller's fallback. Each step returns nothing when it cannot decide, which hands over to the
 * next. The only shared state is a pair of constant tables built on first use.
 */
#include "app/composer/reply_language.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/helpers/language_scores.h"
#include "app/helpers/orderings.h"
#include "app/helpers/quote_header.h"
#include "app/helpers/script_text.h"
#include "base/text/unicode.h"
#include "mailview/quotes/quote_text.h"
#include "mailview/quotes/recognise.h"

namespace kelv::app::composer {

namespace text = base::text;
namespace quotes = mailview::quotes;

namespace {

constexpr std::size_t kMaxLines = 2000;
// Counted in characters, not bytes: a longer line is not tried as the start of an attribution.
constexpr std::size_t kMaxCandidate = 400;
constexpr std::size_t kMaxStatistics = 4000;

// The codes normalize_language_tag lets through. The last seven, from "el" on without "tr", have
// no word list below; statistics_language recognises those by their script.
constexpr std::array<std::string_view, 21> kCodes{"fr", "en", "de", "es", "it", "pt", "nl", "sv", "da", "no", "fi",
                                                  "pl", "cs", "tr", "el", "ru", "zh", "ja", "ko", "ar", "he"};

// Words must be in lower case, because they are compared with text that has been lower-cased, and
// made of letters only, because the text is cut at everything else.
struct WordList {
  std::string_view code;
  std::vector<std::string_view> words;
};

// Common words, in the order that breaks ties.
const std::vector<WordList>& word_table() {
  static const std::vector<WordList> table{
      {"fr", {"le", "la", "les", "de", "du", "des", "est", "une", "et", "pour", "pas", "que", "qui", "dans", "vous",
              "nous", "je", "avec", "sur", "merci", "bonjour", "au", "\u00e0"}},
      {"en", {"the", "and", "is", "are", "you", "to", "of", "for", "that", "with", "this", "have", "will", "thanks",
              "please", "hi", "it", "be"}},
      {"de", {"der", "die", "das", "und", "ist", "nicht", "ich", "sie", "wir", "mit", "f\u00fcr", "ein", "eine", "zu",
              "danke", "hallo", "bitte", "auf"}},
      {"es", {"el", "la", "los", "las", "que", "de", "y", "es", "por", "para", "con", "una", "gracias", "hola",
              "usted", "est\u00e1", "muy"}},
      {"it", {"il", "lo", "la", "che", "di", "e", "\u00e8", "per", "non", "una", "sono", "grazie", "ciao", "con",
              "gli", "della"}},
      {"pt", {"o", "os", "as", "que", "de", "e", "\u00e9", "para", "n\u00e3o", "uma", "com", "obrigado", "obrigada",
              "ol\u00e1", "voc\u00ea", "est\u00e1"}},
      {"nl", {"de", "het", "een", "en", "is", "van", "dat", "niet", "ik", "je", "wij", "met", "voor", "zijn",
              "bedankt", "hallo"}},
      {"sv", {"och", "att", "det", "\u00e4r", "jag", "inte", "en", "som", "p\u00e5", "med", "f\u00f6r", "har", "tack",
              "hej", "vi"}},
      {"da", {"og", "at", "det", "er", "jeg", "ikke", "en", "som", "p\u00e5", "med", "for", "har", "tak", "hej", "vi"}},
      {"no", {"og", "at", "det", "er", "jeg", "ikke", "en", "som", "p\u00e5", "med", "for", "har", "takk", "hei",
              "vi"}},
      {"fi", {"ja", "on", "ei", "se", "ett\u00e4", "min\u00e4", "sin\u00e4", "kiitos", "hei", "mutta", "t\u00e4m\u00e4",
              "kanssa", "ole", "olen"}},
      {"pl", {"i", "w", "nie", "jest", "si\u0119", "na", "\u017ce", "do", "z", "to", "dzi\u0119kuj\u0119",
              "cze\u015b\u0107", "jak", "dla"}},
      {"cs", {"a", "je", "se", "na", "\u017ee", "to", "v", "s", "ne", "jsem", "d\u011bkuji", "ahoj", "pro", "jak"}},
      {"tr", {"ve", "bir", "bu", "i\u00e7in", "ile", "de", "da", "mi", "de\u011fil", "\u00e7ok",
              "te\u015fekk\u00fcrler", "merhaba", "ben", "ama"}},
  };
  return table;
}

// The word lists as the scorer takes them, and for each word the number of
// languages that list it.
struct Scoring {
  std::vector<helpers::LanguageWords> candidates;
  std::unordered_map<std::string, std::uint64_t> doc_freq;
};

// Built once, on the first call, and shared read-only afterwards; the language guarantees that a
// static local is initialised by one thread only.
const Scoring& scoring() {
  static const Scoring s = [] {
    Scoring out;
    for (const auto& l : word_table()) {
      helpers::LanguageWords c{std::string(l.code), {}};
      std::unordered_set<std::string_view> listed;
      for (auto w : l.words) {
        c.words.emplace_back(w);
        // The set makes a word count once per language even if a list repeats it. "de" stands in
        // the French, Spanish, Portuguese, Dutch and Turkish lists, so its count is 5.
        if (listed.insert(w).second) ++out.doc_freq[std::string(w)];
      }
      out.candidates.push_back(std::move(c));
    }
    return out;
  }();
  return s;
}

// Digits, apostrophes and punctuation are not letters, so "l'eau" is read as the two words "l" and
// "eau".
bool letter(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= 0xAA && text::is_alphabetic(c));
}

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Returns the first byte that is not a space, as a string, or an empty string for a blank line.
// Only ordinary spaces are skipped, not tabs.
std::string first_line_start(std::string_view line) {
  const auto at = line.find_first_not_of(' ');
  return at == std::string_view::npos ? std::string() : std::string(line.substr(at, 1));
}

// The header block from line `first`, read over at most the scan limit of
// lines so that a hostile body cannot make one call walk it all.
helpers::QuotedHeaderBlock header_block_at(const std::vector<std::string>& lines, std::size_t first) {
  // `first` may equal the number of lines but not exceed it, as the unsigned subtraction would
  // wrap. Comparing the difference also avoids adding to `first` before the sum is known to fit.
  const std::size_t end = lines.size() - first > quotes::kMaxScanLines ? first + quotes::kMaxScanLines : lines.size();
  return helpers::read_quoted_header_block(lines, first, end);
}

// The line where the quoted earlier message starts, if one does.
std::optional<std::size_t> quote_start(const std::vector<std::string>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (quotes::is_quoted_line(lines[i])) continue;
    // A marker line alone proves nothing, since a writer may type one; at least two header lines
    // must follow it.
    if (quotes::line_marker(lines[i]) == quotes::LineMarker::OriginalMessage &&
        header_block_at(lines, i + 1).header_lines > 1)
      return i;
    const auto header = helpers::parse_quote_header_line(lines[i]);
    // A line that merely reads like a From header is not enough either: the block must also hold a
    // date, and a subject or recipients.
    if (header && header->kind == helpers::QuoteHeaderKind::From) {
      const auto block = header_block_at(lines, i);
      if (block.date && (block.subject || block.recipients)) return i;
    }
  }
  return std::nullopt;
}

// Tries each line before `end` as the start of an attribution and stops at the first line
// beginning with ">", since below it stands quoted text. Returns nothing when no match names a
// supported language.
std::optional<std::string> attribution_language(const std::vector<std::string>& lines, std::size_t end) {
  for (std::size_t i = 0; i < end; ++i) {
    if (first_line_start(lines[i]) == ">") break;
    if (text::trim_unicode_space(lines[i]).empty() || text::char_count(lines[i]) > kMaxCandidate) continue;
    std::string joined = lines[i];
    // Mail programs wrap long attributions, so the line is tried alone, then joined with the next
    // one, then with the next two.
    for (std::size_t extra = 0; extra < 3 && i + extra < lines.size(); ++extra) {
      if (extra > 0) joined += " " + lines[i + extra];
      const auto m = quotes::match_attribution_line(joined);
      if (m.matched) {
        if (auto code = normalize_language_tag(m.language)) return code;
        // A match in an unsupported language ends only the joining; the search goes on from the
        // next line.
        break;
      }
    }
  }
  return std::nullopt;
}

// The writer's own text of the whole body as received, wherever the
// splitter finds it (also past the lines scanned for an attribution and
// below a bottom quote); only its first 4000 characters are measured.
std::optional<std::string> statistics_language(std::string_view body) {
  std::string own;
  for (const auto& part : quotes::split_quoted_text(body, quotes::SubjectKind::Neither)) {
    if (part.kind != quotes::QuotePart::Text) continue;
    if (!own.empty()) own += '\n';
    own += part.text;
    // A character takes at most 4 bytes: past that the rest is not read.
    if (own.size() >= 4 * kMaxStatistics) break;
  }
  std::vector<char32_t> cps;
  // After the loop below, `pos` is the byte offset just past the last code point taken, so
  // `measured` covers exactly the same text as `cps`.
  std::size_t pos = 0;
  while (pos < own.size() && cps.size() < kMaxStatistics) cps.push_back(text::next_code_point(own, pos));

  // The text the measures read: the code points taken, no further.
  const std::string_view measured(own.data(), pos);
  std::size_t letters = 0, kana = 0, hangul = 0, cjk = 0, arabic = 0, hebrew = 0;
  for (char32_t c : cps) {
    if (!letter(c)) continue;
    ++letters;
    if (in(c, 0x3040, 0x30FF)) ++kana;
    if (in(c, 0xAC00, 0xD7AF) || in(c, 0x1100, 0x11FF) || in(c, 0x3130, 0x318F)) ++hangul;
    if (in(c, 0x4E00, 0x9FFF) || in(c, 0x3400, 0x4DBF)) ++cjk;
    if (in(c, 0x0600, 0x06FF) || in(c, 0x0750, 0x077F)) ++arabic;
    if (in(c, 0x0590, 0x05FF)) ++hebrew;
  }
  // Below five letters a single one would weigh over a fifth, too much for the shares below to
  // mean anything.
  if (letters < 5) return std::nullopt;
  const auto share = [&](std::size_t n) { return static_cast<double>(n) / static_cast<double>(letters); };
  // Kana is tested before the Chinese characters because Japanese mixes both: 20 kana and 80
  // ideographs among 100 letters give 0.2 and 0.8, which must be "ja" and not "zh".
  if (share(kana) > 0.1) return "ja";
  if (share(hangul) > 0.3) return "ko";
  if (share(cjk) > 0.3) return "zh";
  if (share(arabic) > 0.3) return "ar";
  if (share(hebrew) > 0.3) return "he";
  if (helpers::greek_share(measured, letters) > 0.3) return "el";

  std::vector<char32_t> lower;
  lower.reserve(cps.size());
  for (char32_t c : cps) lower.push_back(text::lower_simple(c));
  if (helpers::cyrillic_share(measured, letters) > 0.3) {
    const auto has = [&](std::initializer_list<char32_t> set) {
      return std::any_of(lower.begin(), lower.end(),
                         [&](char32_t c) { return std::find(set.begin(), set.end(), c) != set.end(); });
    };
    // Letters of Ukrainian and Bulgarian; Russian ones settle it.
    if (!has({0x0456, 0x0457, 0x0454, 0x0491, 0x044A})) return "ru";
    // U+044A is used in Russian as well, so finding it does not rule Russian out; these three
    // letters decide for it. A Cyrillic text with a letter of the first set and none of these
    // stays undecided, and the caller's fallback applies.
    if (has({0x044B, 0x044D, 0x0451})) return "ru";
    return std::nullopt;
  }

  // The words of the text, in order, repeated ones each time.
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : lower) {
    if (letter(c)) {
      text::append_utf8(word, c);
    } else if (!word.empty()) {
      words.push_back(std::exchange(word, {}));
    }
  }
  // Text that ends in a letter leaves its last word pending, as no separator came to close it.
  if (!word.empty()) words.push_back(std::move(word));
  const auto& sc = scoring();
  std::vector<helpers::LanguageCandidate> tally = helpers::language_scores(words, sc.candidates, sc.doc_freq);
  helpers::order_language_candidates(tally);
  const auto& best = tally[0];
  // A narrow lead is not trusted: a score of 6 against 4 is exactly 1.5 times and fails. Danish
  // and Norwegian share all but two of their listed words, so short texts in either often stay
  // undecided. The three hits keep one or two chance words from deciding.
  if (best.score > 1.5 * tally[1].score && best.hits >= 3) return best.code;
  return std::nullopt;
}

}  // namespace

// Reduces a tag to a supported two-letter code: "fr-CA, en" is cut at the comma, lower-cased and
// cut at the hyphen, giving "fr". Both written forms of Norwegian become "no" and the old code for
// Hebrew becomes "he". A code of another length, or one outside kCodes, gives nothing, so
// detection goes on.
std::optional<std::string> normalize_language_tag(const std::optional<std::string>& tag) {
  if (!tag) return std::nullopt;
  std::string_view t = *tag;
  t = t.substr(0, t.find(','));
  std::string code = text::lower_full(text::trim_unicode_space(t));
  code = code.substr(0, code.find_first_of("_-"));
  if (code.size() != 2) return std::nullopt;
  if (code == "nb" || code == "nn") code = "no";
  if (code == "iw") code = "he";
  if (std::find(kCodes.begin(), kCodes.end(), code) == kCodes.end()) return std::nullopt;
  return code;
}

std::string detect_reply_language(const std::optional<std::string>& declared, std::string_view body,
                                  std::string_view fallback) {
  if (auto code = normalize_language_tag(declared)) return *code;
  // The lines looked at for a quote and its attribution: the first 2000.
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    // CR, LF and the pair CR LF each end one line; the pair's second character is skipped so that
    // it does not add an empty line.
    if (c == '\r' || c == '\n') {
      lines.push_back(std::move(current));
      current.clear();
      if (lines.size() == kMaxLines) break;
      if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  // The text after the last line break is a line too, unless the limit was reached. An empty body
  // thus yields one empty line, and `lines` is never empty.
  if (lines.size() < kMaxLines) lines.push_back(std::move(current));
  const auto start = quote_start(lines);
  if (start.value_or(1) != 0) {
    if (auto code = attribution_language(lines, start.value_or(lines.size()))) return *code;
  }
  if (auto code = statistics_language(body)) return *code;
  return std::string(fallback);
}

}  // namespace kelv::app::composer
