/*
 * Checks the small text helpers for trimming, case mapping, accent folding, fingerprints, media
 * types, file names and short previews. The tests are mostly tables of input and exact output, and
 * the name or input printed with a failure tells which row broke. Two themes run through them:
 * lengths are often counted in characters and not bytes, and helpers that look alike differ on
 * purpose in what they trim, fold or keep. Where two such helpers are tested side by side, the
 * rows show the difference, so a change to one should not be copied to the other without checking
 * its table.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/helpers/case_map.h"
#include "app/helpers/file_names.h"
#include "app/helpers/folding.h"
#include "app/helpers/media_type.h"
#include "app/helpers/script_text.h"
#include "app/helpers/small_texts.h"
#include "app/helpers/trim.h"
#include "app/helpers/whole_word.h"
#include "base/text/unicode.h"

namespace kelv::app::helpers {
namespace {

using TrimFn = std::string_view (*)(std::string_view);

// The trimmers share one signature, so a single table can hold them as function pointers. Their
// results are views into the input, which the case owns as a string and keeps alive for the
// comparison.
struct TrimCase {
  const char* name;
  TrimFn fn;
  std::string in;
  std::string out;
};

// The zero-width space is not white space here, while U+0085 and U+205F are. For angle ids a run
// of brackets is removed once, between two trims: " < <id@x> > " loses the outer pair and its
// blanks, and the blank stops the run before the inner pair.
TEST(Trim, EdgeCases) {
  // Link trimming takes closing marks off without balancing them, so "a_(b))." ends as "a_(b". A
  // slash, "=" and an opening parenthesis may end a link and stay.
  const TrimCase cases[] = {
      {"ws both", trim_whitespace, "\u3000\u00A0 a b\u2029\t", "a b"},
      {"ws keeps zero-width space", trim_whitespace, "\u200Bx\u200B", "\u200Bx\u200B"},
      {"ws U+0085 and U+205F", trim_whitespace, "\u0085x\u205F", "x"},
      {"ws only", trim_whitespace, " \u2003 ", ""},
      {"ws end", trim_end_whitespace, " a ", " a"},
      {"ws start", trim_start_whitespace, " a ", "a "},
      {"brackets mixed run", trim_either_char, "><<id@x>><", "id@x"},
      {"brackets only", trim_either_char, "<><>", ""},
      {"brackets inside stay", trim_either_char, "<a<b>c>", "a<b>c"},
      {"quotes", trim_double_quotes, "\"\"Ann \"B\"\"", "Ann \"B"},
      {"slashes", trim_trailing_slashes, "https://x.test///", "https://x.test"},
      {"dot slash dash", trim_trailing_dot_slash_dash, "ref-12./-", "ref-12"},
      {"separators", trim_separators, "\u2014 -_ mot-clé \u2013", "mot-clé"},
      {"link paren and guillemet", trim_trailing_link_punctuation, "https://x.test/a_(b)).\u00BB", "https://x.test/a_(b"},
      {"link keeps slash", trim_trailing_link_punctuation, "https://x.test/", "https://x.test/"},
      {"link keeps equals", trim_trailing_link_punctuation, "https://x.test/?a=", "https://x.test/?a="},
      {"link keeps open paren", trim_trailing_link_punctuation, "https://x.test/(", "https://x.test/("},
      {"link only punctuation", trim_trailing_link_punctuation, ".,;:!?)]}>'\"\u00BB", ""},
      {"angle id", trim_angle_brackets, " < <id@x> > ", "<id@x>"},
      {"angle only brackets", trim_angle_brackets, " <<>> ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.in), c.out) << c.name;
}

TEST(Trim, ReturnsSliceOfInput) {
  const std::string s = "  abc  ";
  const auto t = trim_whitespace(s);
  // The result points into the original text, past its two leading blanks. Nothing is copied, so
  // the input must outlive it.
  EXPECT_EQ(t.data(), s.data() + 2);
}

TEST(CaseMapping, FinalSigmaAndSharpS) {
  // Lower-casing looks at the whole word: the first sigma becomes the medial form and the last one
  // the final form.
  EXPECT_EQ(base::text::lower_full("ΣΑΣ"), "σας");
  EXPECT_EQ(upper_full("ß"), "SS");
  EXPECT_EQ(upper_full("straße"), "STRASSE");
  EXPECT_EQ(upper_char(U'ß'), "SS");
  EXPECT_EQ(upper_char(0), "");
}

// Only certain accented letters are folded: "é" and "ü" lose their accents, "ñ", "ã" and "ø" keep
// theirs. The two folding functions also disagree on a final sigma, so both sides of a comparison
// must go through the same one.
TEST(Folding, AccentTableAndSigma) {
  const std::pair<const char*, const char*> cases[] = {
      {"Élève", "eleve"},    {"ÜBER", "uber"},         {"año", "año"},        {"ÀÁÂÄ ÇÍÎÏ ÓÔÖ ÙÚÛÜ", "aaaa ciii ooo uuuu"},
      {"ãåæìñòõøß", "ãåæìñòõøß"}, {"ΟΔΟΣ", "οδος"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(fold_accents(in), out) << in;
  // Character by character, the capital sigma at the end takes the medial form.
  EXPECT_EQ(fold_search_text("ΟΔΟΣ"), "οδοσ");
  EXPECT_EQ(fold_search_text("Éclairè ñú"), "eclaire ñu");
}

TEST(Folding, AddressDomain) {
  const std::pair<std::optional<std::string_view>, std::optional<std::string>> cases[] = {
      {std::nullopt, std::nullopt},
      {"  Ann@Example.ORG ", "example.org"},
      {"ann@", std::nullopt},
      {"ann@ ", std::nullopt},
      {"no-at", std::nullopt},
      {"a@b@c.test", "c.test"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(address_domain(in), out) << in.value_or("<none>");
}

// Grouping by four applies when the trimmed text is all hex digits. Colons, inner blanks or a
// letter such as "g" leave the layout as given, and the text is just put in upper case.
TEST(Folding, GroupFingerprintText) {
  const std::pair<const char*, const char*> cases[] = {
      {"ab:cd:ef", "AB:CD:EF"},
      {"deadbeef", "DEAD BEEF"},
      {"0123456789", "0123 4567 89"},
      {" abcd ", "ABCD"},
      {"abcg", "ABCG"},
      {"ab12 cd34", "AB12 CD34"},  // inner blanks: shown as given, not regrouped
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(group_fingerprint(in), out) << in;
  EXPECT_EQ(text_chunks("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  // An empty text gives no chunks, not one empty chunk.
  EXPECT_TRUE(text_chunks("", 4).empty());
  // A piece that cuts a character in two shows replacement characters.
  EXPECT_EQ(text_chunks("a\xC3\xA9", 2), (std::vector<std::string>{"a\xEF\xBF\xBD", "\xEF\xBF\xBD"}));
}

// Unlike group_fingerprint, this drops inner white space first, the no-break space included, then
// regroups and keeps the letter case as given.
TEST(KeyFingerprintGroups, TheWholeFingerprintInGroupsOfFour) {
  const std::pair<std::optional<std::string_view>, const char*> cases[] = {
      // Twenty characters written in pairs: all of them, never a forgeable tail.
      {"ab cd ef 01 23 45 67 89 AB CD", "abcd ef01 2345 6789 ABCD"},
      {"abcdef", "abcd ef"},
      {"\tABCD\u00a0EF\n", "ABCD EF"},
      // Characters, not bytes: each accented letter is one of the four.
      {"\u00e9\u00e9\u00e9\u00e9\u00e9", "\u00e9\u00e9\u00e9\u00e9 \u00e9"},
      {" ", ""},
      {std::nullopt, ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(key_fingerprint_groups(in), out) << in.value_or("(none)");
}

// The type follows from what stands after the last dot, whatever its case. A name without a dot is
// looked up whole, so "pdf" is recognised, while "archive.tar.gz" is looked up as "gz" and gets
// the general type.
TEST(MediaType, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"Report.PDF", "application/pdf"},
      {"archive.tar.gz", "application/octet-stream"},
      {"pdf", "application/pdf"},
      {"name.", "application/octet-stream"},
      {"photo.JPEG", "image/jpeg"},
      {"photo.jpg", "image/jpeg"},
      {"page.htm", "text/html"},
      {"page.html", "text/html"},
      {"x.DOCX", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"mail.eml", "message/rfc822"},
      {"", "application/octet-stream"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(mime_type_for_file_name(in), out) << in;
}

TEST(ScriptText, Shares) {
  // The divisor is passed in, not counted by the helper: three Greek letters over 6 give 0.5. The
  // caller decides what counts, here the letters without the blank.
  EXPECT_DOUBLE_EQ(greek_share("αβγ abc", 6), 0.5);
  EXPECT_DOUBLE_EQ(greek_share("ἀἁ", 4), 0.5);
  EXPECT_DOUBLE_EQ(cyrillic_share("hello", 5), 0.0);
  EXPECT_DOUBLE_EQ(cyrillic_share("мир", 3), 1.0);
}

// Entries are compared trimmed and without regard to case, and the first spelling is kept. The
// second list names entries to leave out. "ΣΑΣ" and "σας" are the same entry because lower-casing
// puts the final sigma at the end.
TEST(ScriptText, UniqueTrimmedEntries) {
  const std::vector<std::string> entries{"  Ana ", "ana", "", "Bob"};
  EXPECT_EQ(unique_trimmed_entries(entries, {}), (std::vector<std::string>{"Ana", "Bob"}));
  EXPECT_EQ(unique_trimmed_entries(entries, {"BOB"}), (std::vector<std::string>{"Ana"}));
  EXPECT_EQ(unique_trimmed_entries({"ΣΑΣ", "σας"}, {}), (std::vector<std::string>{"ΣΑΣ"}));
}

// The second half of the result tells whether the sender's domain was used. A given text is
// returned with its blanks, but one made of blanks counts as missing, and a non-zero third
// argument leads to the domain even when a text is given.
TEST(ScriptText, GivenTextOrSenderDomain) {
  EXPECT_EQ(given_text_or_sender_domain(std::string_view(" keep "), true, 0, "a@b.test"),
            (std::pair<std::string, bool>{" keep ", false}));
  EXPECT_EQ(given_text_or_sender_domain(std::string_view("  "), true, 0, "a@b.test"),
            (std::pair<std::string, bool>{"b.test", true}));
  EXPECT_EQ(given_text_or_sender_domain(std::string_view("x"), true, 3, "a@b.test").second, true);
  EXPECT_EQ(given_text_or_sender_domain(std::nullopt, true, 0, "a@b.test").first, "b.test");
}

// A match needs a word boundary on both sides, so "Pass" is not found in "Passwort". "(" has no
// word character of its own and finds nothing, and an empty word matches nowhere.
TEST(WholeWord, UnicodeBoundariesAndLiteralWords) {
  struct Case {
    const char* hay;
    const char* word;
    bool found;
  };
  const Case cases[] = {
      {"Invalid credentials.", "credentials", true},
      {"AUTHENTICATIONFAILED", "authentication", false},
      {"mot de passe incorrect", "passe", true},
      {"Passwort falsch", "Pass", false},
      // Words of other scripts: an ASCII-only \b would see no word here.
      {"неверный пароль", "пароль", true},
      {"парольный", "пароль", false},
      // The word is literal: "." must not match any character.
      {"a-b", "a.b", false},
      {"x a.b y", "a.b", true},
      {"(x", "(", false},
      {"", "x", false},
      {"x", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(contains_whole_word(c.hay, c.word), c.found) << c.hay << " / " << c.word;
  EXPECT_FALSE(contains_whole_word("a\xFF b", "b"));  // not UTF-8: no match, no crash
}

// The steps run in order: keep what follows the last slash or backslash, replace control and
// reserved characters with "_", trim, remove leading dots, cut to 120 characters. Trimming is not
// repeated, so ". a" keeps the blank the dot had hidden. If nothing remains, the fixed name is
// used.
TEST(FileNames, SafeNames) {
  const std::pair<std::string, std::string> cases[] = {
      {"report.pdf", "report.pdf"},
      {"..", "piece-jointe"},
      {"...", "piece-jointe"},
      {"../../etc/passwd", "passwd"},
      {"C:\\Users\\x\\evil.exe", "evil.exe"},
      {"dir/", "piece-jointe"},
      {"/", "piece-jointe"},
      {std::string("a\0b.txt", 7), "a_b.txt"},
      {"tab\there", "tab_here"},
      {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h"},
      {"  .hidden ", "hidden"},
      // Trimmed once, before the dots go; the cut keeps a blank at its end.
      {". a", " a"},
      {"..", "piece-jointe"},
      {std::string(119, 'x') + " y", std::string(119, 'x') + " "},
      {"", "piece-jointe"},
      {std::string(130, 'x'), std::string(120, 'x')},
      {"é" + std::string(125, 'y'), "é" + std::string(119, 'y')},
  };
  for (const auto& [in, out] : cases) {
    const std::string got = safe_attachment_file_name(in);
    EXPECT_EQ(got, out) << in;
    // These checks hold for every row, whatever text it expects: no separator, no NUL and no
    // parent directory.
    EXPECT_EQ(got.find('/'), std::string::npos);
    EXPECT_EQ(got.find('\0'), std::string::npos);
    EXPECT_NE(got, "..");
  }
}

// Characters unfit for a file name become one blank each, so "Réunion: a/b?" has two blanks after
// the first word, and the one left by "?" is trimmed off.
TEST(FileNames, Invitations) {
  EXPECT_EQ(invitation_file_name(std::string_view("Réunion: a/b?")), "Réunion  a b.ics");
  EXPECT_EQ(invitation_file_name(std::nullopt), "invitation.ics");
  EXPECT_EQ(invitation_file_name(std::string_view(" /:* ")), "invitation.ics");
  EXPECT_EQ(invitation_file_name(std::string_view("..")), "invitation.ics");
  EXPECT_EQ(invitation_file_name(std::string_view(std::string(70, 'z'))), std::string(60, 'z') + ".ics");
  // The cut keeps the first 60 characters as they are, a blank among them.
  EXPECT_EQ(invitation_file_name(std::string_view(std::string(59, 'z') + " yy")), std::string(59, 'z') + " .ics");
  // The limit of 60 covers the title without ".ics": "Revue : " takes 8 characters, which leaves
  // 52 for the rest.
  EXPECT_EQ(invitation_file_name(std::string_view("Revue : " + std::string(72, 'q'))),
            "Revue   " + std::string(52, 'q') + ".ics");
  EXPECT_EQ(path_file_name("a/b\\c"), "c");
  EXPECT_EQ(path_file_name("a\\b/c"), "c");
  EXPECT_EQ(path_file_name("plain"), "plain");
}

TEST(SmallTexts, DraftPreviewAndFirstLine) {
  // Blank and quoted lines are skipped, and the first other line is returned trimmed.
  EXPECT_EQ(draft_preview("\r\n> quoted\r\n\r\n  Hello  \r\nbye"), "Hello");
  EXPECT_EQ(draft_preview("> a\n \n>b"), "");
  EXPECT_EQ(draft_preview("x\ry"), "x");
  const std::string l120(120, 'a'), l121(121, 'a');
  EXPECT_EQ(draft_preview(l120), l120);
  // The ellipsis counts towards the limit: 121 characters become 119 and the ellipsis, 120 in all.
  EXPECT_EQ(draft_preview(l121), std::string(119, 'a') + "\u2026");
  const std::string accented = std::string(118, 'a') + "éèê";
  EXPECT_EQ(draft_preview(accented), std::string(118, 'a') + "é\u2026");
  EXPECT_EQ(first_line_cut("abc\r\ndef"), "abc");
  EXPECT_EQ(first_line_cut("  x"), "  x");
  // Unlike the preview, this cut adds no ellipsis and keeps leading blanks.
  EXPECT_EQ(first_line_cut(std::string(200, 'b')), std::string(120, 'b'));
  EXPECT_EQ(first_line_cut(""), "");
}

TEST(SmallTexts, ListsKeysAndUidl) {
  EXPECT_EQ(natural_list_text({}, "et"), "");
  EXPECT_EQ(natural_list_text({"a"}, "et"), "a");
  EXPECT_EQ(natural_list_text({"a", "b"}, "and"), "a and b");
  EXPECT_EQ(natural_list_text({"a", "b", "c"}, "et"), "a, b et c");
  // The NUL between the parts keeps pairs such as "ab", "c" and "a", "bc" apart, as long as the
  // parts hold no NUL themselves.
  EXPECT_EQ(pair_key("a", "b"), std::string("a\0b", 3));

  using R = std::optional<std::pair<std::uint32_t, std::string>>;
  // Leading blanks and one plus sign are accepted, and text after the id is ignored. 4294967296 is
  // one above the 32-bit range and is refused, not wrapped to 0. A number without an id gives no
  // result.
  const std::pair<const char*, R> cases[] = {
      {"1 abc", R({1, "abc"})},
      {"+7   xyz extra", R({7, "xyz"})},
      {"4294967295 z", R({4294967295u, "z"})},
      {"4294967296 x", std::nullopt},
      {"-1 x", std::nullopt},
      {"++1 x", std::nullopt},
      {"abc def", std::nullopt},
      {"12", std::nullopt},
      {"", std::nullopt},
      {"  3\tq  ", R({3, "q"})},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(parse_uidl_line(in), out) << in;
}

// One digit is enough, and so are three letters; six marks also count, three do not. "é !" takes
// four bytes but is just three characters with one letter.
TEST(SmallTexts, WhetherAShortTextSaysSomething) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", false},          {"ok", false},       {"!!!", false},     {"abc", true},
      {"2", true},          {"!!!!!!", true},    {"a b", false},     {"\u0663", true},  // Arabic-Indic three
      {"\u00e9t\u00e9", true}, {"\u00e9 !", false}, {"?!.,;:", true},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(says_something(in), want) << in;
  // A quoted line of two letters is passed over for the next one.
  EXPECT_EQ(first_meaningful_line("> ok\n> abc"), "abc");
}

// When a marker is present, markers and blanks go from the front and blanks from the end. Without
// one the text is returned untouched, so "no quote " keeps its last blank. A ">" further inside
// stays.
TEST(SmallTexts, QuoteMarkersAndTheFirstAddressOfAText) {
  const std::vector<std::pair<std::string, std::string>> quotes = {
      {"> > hello ", "hello"}, {">>a", "a"}, {"  >  x > y", "x > y"}, {"no quote ", "no quote"}, {">", ""},
  };
  for (const auto& [in, want] : quotes) EXPECT_EQ(strip_quote_markers(in), want) << in;

  using O = std::optional<std::string>;
  // Brackets are preferred if they hold an "@"; "<nobody>" does not, so the search goes on to the
  // words of the text. A word is taken as it stands, with its final dot.
  const std::vector<std::pair<O, O>> addresses = {
      {std::nullopt, std::nullopt},
      {"Marie Curie <marie@example.org>", "marie@example.org"},
      {"<  marie@example.org >", "marie@example.org"},
      {"write to <paul@example.org> now", "paul@example.org"},
      {"<nobody> reach me at ana@example.org.", "ana@example.org."},
      {"mail:\u00a0ana@example.org", "ana@example.org"},
      {"no address here", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [in, want] : addresses) EXPECT_EQ(first_address_in_text(in), want) << in.value_or("(none)");
}

TEST(SmallTexts, FirstMeaningfulLineAndOutcomes) {
  // Unlike the draft preview, this one reads quoted lines too, without their markers, and passes
  // over those that say too little: ">> ok" is skipped, but ">> 42" gives "42". If no line
  // qualifies, there is no result.
  EXPECT_EQ(first_meaningful_line("> \n>> ok\nBonjour Marie"), "Bonjour Marie");
  EXPECT_EQ(first_meaningful_line(">> 42"), "42");
  EXPECT_EQ(first_meaningful_line("> a\n\nb"), std::nullopt);
  using O = core::records::SentCopyOutcome;
  EXPECT_EQ(sent_copy_outcome_name(O::Saved), "Saved");
  EXPECT_EQ(sent_copy_outcome_name(O::NoSentFolder), "NoSentFolder");
  EXPECT_EQ(sent_copy_outcome_name(O::Local), "Local");
}

}  // namespace
}  // namespace kelv::app::helpers
