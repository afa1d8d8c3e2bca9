/*
 * Checks the text layer that builds mail digests, decodes stored or received values and splits
 * small line formats into parts. Most helpers report bad input through an empty optional, an empty
 * list or an error with a text per language, so the checks cover the refused forms as closely as
 * the accepted ones. Some parsers instead keep going and put an empty string or a zero in the
 * place of a bad part. The checks share no state, and an ASSERT stands where later lines would
 * read a missing value or element.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>

#include "base/text/base64.h"
#include "base/text/digest.h"
#include "base/text/parsing_steps.h"
#include "base/text/values.h"

namespace kelv::base::text {
namespace {

TEST(Digest, LayoutAndBodies) {
  // A body line of exactly 30 dashes would pass for the separator between digest messages, so it
  // gets a leading space, while 31 dashes stay as they are. The 60-dash line shows that a byte
  // order mark and a space after the dashes do not prevent the indent. CR LF becomes LF, and white
  // space at the end of the body goes.
  EXPECT_EQ(digest_body_text(std::string(30, '-') + "\n" + std::string(31, '-') + "\r\n" + std::string(60, '-') +
                             "\xEF\xBB\xBF \nx\r\n\r\n  "),
            " " + std::string(30, '-') + "\n" + std::string(31, '-') + "\n " + std::string(60, '-') + "\xEF\xBB\xBF \nx");
  // A lone CR also ends a line.
  EXPECT_EQ(digest_body_text("a\rb\r\nc\n"), "a\nb\nc");

  DigestEntry e;
  e.subject = "Long\r\n subject";
  e.body = "Hello\r\n";
  // Without a preamble the text opens with the 70-dash rule. A missing sender is written as "?",
  // while the date, ID and references lines are left out when unset.
  const std::string one = digest_text(std::nullopt, {e});
  EXPECT_EQ(one, std::string(70, '-') + "\n\nFrom: ?\nSubject: Long subject\n\nHello\n\n" + std::string(30, '-') +
                     "\n\nEnd of Digest\n**************\n");
  DigestEntry f;
  f.from = "a@example.com";
  f.date = "Mon, 1 Jan 2024";
  f.message_id = "<id@x>";
  f.references = {"<r1@x>", "<r2@x>"};
  f.body = "B";
  // The preamble loses white space only at its end; its indent stays. The second entry has no
  // subject, and its header goes straight from the references to the blank line.
  const std::string two = digest_text(std::string("  Preamble  \n"), {e, f});
  EXPECT_TRUE(two.starts_with("  Preamble\n\n" + std::string(70, '-')));
  EXPECT_NE(two.find("Hello\n\n" + std::string(30, '-') + "\n\nFrom: a@example.com\nDate: Mon, 1 Jan 2024\n"
                     "Message-ID: <id@x>\nReferences: <r1@x> <r2@x>\n\nB\n\n"),
            std::string::npos);
  // Five entries more than the limit of 1000. Each writes "From: ?" exactly once, as none has a
  // sender and the body lacks that text, so counting it counts entries.
  std::vector<DigestEntry> many(1005, e);
  const std::string capped = digest_text(std::nullopt, many);
  std::size_t froms = 0;
  for (std::size_t p = capped.find("From: ?"); p != std::string::npos; p = capped.find("From: ?", p + 1)) ++froms;
  EXPECT_EQ(froms, 1000u);
}

TEST(Digest, IdsAndReferences) {
  EXPECT_EQ(bracket_bare_id("  <id@x> "), "<id@x>");
  EXPECT_EQ(bracket_bare_id("id@x"), "<id@x>");
  // White space or a second "<" inside the brackets refuses the ID; only the outer white space is
  // trimmed.
  EXPECT_EQ(bracket_bare_id("<a b@x>"), std::nullopt);
  EXPECT_EQ(bracket_bare_id("<a<b@x>"), std::nullopt);
  EXPECT_EQ(fold_header_value(" a \r\n\t b "), "a b");

  std::string refs;
  for (int i = 0; i < 60; ++i) refs += "<r" + std::to_string(i) + "@x> ";
  // Of 60 IDs the last 50 stay, so the first kept is number 60 - 50 = 10. The ASSERT comes first
  // because front() and back() need a non-empty list.
  const auto tail = references_tail(refs, "");
  ASSERT_EQ(tail.size(), 50u);
  EXPECT_EQ(tail.front(), "<r10@x>");
  EXPECT_EQ(tail.back(), "<r59@x>");
  // Both malformed IDs are dropped and the second argument, the parent's ID, is added at the end.
  EXPECT_EQ(references_tail("<a b> <c d>", "<p@x>"), std::vector<std::string>{"<p@x>"});
  EXPECT_TRUE(references_tail("", "").empty());
}

TEST(Values, Decoders) {
  const float f[2] = {1.5f, -2.0f};
  std::string blob(reinterpret_cast<const char*>(f), 8);
  // Two floats fill 8 bytes; the 2 extra bytes are too few for a third and are ignored, just as
  // "abc" gives an empty list.
  blob += "xy";
  EXPECT_EQ(vector_from_blob(blob), (std::vector<float>{1.5f, -2.0f}));
  EXPECT_TRUE(vector_from_blob("abc").empty());

  // A zero vector has length 0, and dividing by it would give NaN, so it must come back as zeros.
  // Exactly 256 bytes are required: 255 are refused.
  const auto zeros = decode_normalized_vector(base64_encode(std::string(256, '\0')));
  ASSERT_TRUE(zeros);
  EXPECT_EQ(*zeros, std::vector<float>(256, 0.0f));
  EXPECT_EQ(decode_normalized_vector(base64_encode(std::string(255, '\0'))), std::nullopt);
  EXPECT_EQ(decode_normalized_vector("!!!!"), std::nullopt);
  std::string first = std::string(256, '\0');
  // The bytes are signed: 0xFF is -1, and divided by the vector's length of 1 it stays -1. Read as
  // unsigned it would come out as +1.
  first[0] = '\xFF';
  const auto unit = decode_normalized_vector(base64_encode(first));
  ASSERT_TRUE(unit);
  EXPECT_FLOAT_EQ((*unit)[0], -1.0f);
  EXPECT_FLOAT_EQ((*unit)[1], 0.0f);

  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Base64 fields: white space (any Unicode white space) around the text is
  // dropped; inside it, or a form that is not canonical, is a fault.
  struct Field {
    std::string text;
    // Picks the language of the error text: in these rows 1 gives English, 2 German and 7 French.
    // It plays no part when decoding succeeds.
    int language;
    std::string out;  // the bytes, or the error's detail
  };
  // The symbol numbers are character codes: 36 is "$", 32 a space, 108 "l". "aGl=" has the right
  // length but is not canonical: "l" stands for 37, binary 100101, and its last two bits, which
  // belong to no byte, must be zero; "k" is 36 and fits.
  const std::vector<Field> fields{
      {" \r\naGk=\n ", 0, "hi"},
      {"\u00a0\u2003aGk=\u3000", 1, "hi"},
      {"", 1, ""},
      {"a$==", 1, "invalid base64: Invalid symbol 36, offset 1."},
      {"a$==", 2, "Ungültiges Base64: Invalid symbol 36, offset 1."},
      {"a$==", 7, "base64 invalide: Invalid symbol 36, offset 1."},
      {"aG k=", 1, "invalid base64: Invalid symbol 32, offset 2."},
      {"aGk", 1, "invalid base64: Invalid padding"},
      {"aGk==", 1, "invalid base64: Invalid padding"},
      {"aGl=", 1, "invalid base64: Invalid last symbol 108, offset 2."},
  };
  for (const auto& c : fields) {
    const auto r = decode_base64_field(c.text);
    EXPECT_EQ(r ? *r : r.error().detail(c.language), c.out) << c.text;
    if (!r) {
      EXPECT_EQ(r.error().kind, ErrorKind::Invalid) << c.text;
    }
  }

  using nlohmann::json;
  // Only the command address is lower-cased. A missing field, a field that is not a string or a
  // value that is not an object gives no identity at all, not a partial one.
  EXPECT_EQ(list_identity_from_json(json{{"id", "1"}, {"slug", "s"}, {"name", "N"}, {"commandAddress", "Cmd@X.org"}}),
            (ListIdentity{"1", "s", "N", "cmd@x.org"}));
  EXPECT_EQ(list_identity_from_json(json{{"id", "1"}, {"slug", "s"}, {"name", 3}, {"commandAddress", "a"}}), std::nullopt);
  EXPECT_EQ(list_identity_from_json(json{{"id", "1"}, {"name", "n"}, {"commandAddress", "a"}}), std::nullopt);
  EXPECT_EQ(list_identity_from_json(json::array()), std::nullopt);
}

TEST(Values, NewsletterSupport) {
  struct Case {
    std::string_view text;
    bool bad;
  };
  // A full mailbox, a connection limit or a relay refusal says nothing against the address. The
  // fifth row holds both kinds of sign, and the limit wins over "user unknown".
  const Case cases[] = {
      {"550 5.1.1 <x@y>: User unknown", true},
      {"552 5.2.2 mailbox over quota", false},
      {"421 too many connections", false},
      {"550 5.7.1 relaying denied", false},
      {"550 5.1.1 user unknown, rate limited", false},
      {"550 No such user here", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_bad_recipient_error(c.text), c.bad) << c.text;
  const auto h = newsletter_list_headers("<list.x>", "https://u/1", std::nullopt);
  ASSERT_EQ(h.size(), 4u);
  EXPECT_EQ(h[1].second, "<https://u/1>");
  // A command address adds a mailto form after the web link, in the same header value.
  EXPECT_EQ(newsletter_list_headers("l", "https://u", std::string("cmd@x"))[1].second,
            "<https://u>, <mailto:cmd@x?subject=desinscription>");
  EXPECT_EQ(h[2], (std::pair<std::string, std::string>{"List-Unsubscribe-Post", "List-Unsubscribe=One-Click"}));
  EXPECT_EQ(h[3].second, "bulk");
  // A number is not turned into text, and a value that is not an object has no fields; both give
  // nothing.
  EXPECT_EQ(json_str_field(nlohmann::json{{"a", 1}}, "a"), std::nullopt);
  EXPECT_EQ(json_str_field(nlohmann::json{{"a", "x"}}, "a"), "x");
  EXPECT_EQ(json_str_field(nlohmann::json("x"), "a"), std::nullopt);
}

TEST(Values, SignInKey) {
  const std::string salt(32, 'a');
  using nlohmann::json;
  EXPECT_EQ(auth_params_salt(json{{"v", 1}, {"salt", salt}}), salt);
  EXPECT_EQ(auth_params_salt(json{{"v", 2}, {"salt", salt}}).error().detail(1), "unsupported sign-in version: please update Kelvaran");
  // The version must be an integer. The JSON library treats 1.0 and 1 as equal, so a plain
  // comparison would let this row pass.
  EXPECT_EQ(auth_params_salt(json{{"v", 1.0}, {"salt", salt}}).error().detail(1), "unsupported sign-in version: please update Kelvaran");
  // The salt is 32 lower-case hex digits; a single capital at the end is enough to refuse it.
  EXPECT_EQ(auth_params_salt(json{{"v", 1}, {"salt", std::string(31, 'a') + "A"}}).error().detail(1), "sign-in parameters rejected");
  EXPECT_FALSE(is_hex_salt(std::string(31, 'a')));
  EXPECT_FALSE(is_hex_salt(std::string(33, 'a')));
  EXPECT_EQ(derive_auth_key("pw", "x").error().detail(2), "Anmeldeparameter abgelehnt");
  const auto k1 = derive_auth_key("pw", salt);
  ASSERT_TRUE(k1);
  EXPECT_EQ(k1->size(), 64u);
  // The same password and salt must give the same key every time, or a later sign-in would not
  // match; another salt must change it.
  EXPECT_EQ(derive_auth_key("pw", salt), k1);
  EXPECT_NE(derive_auth_key("pw", std::string(32, 'b')), k1);
  EXPECT_TRUE(is_hex_salt(random_hex16()));
  EXPECT_NE(random_hex16(), random_hex16());
}

TEST(Values, GmailCategoryCodes) {
  EXPECT_EQ(gmail_category_code("Social", false), std::nullopt);
  EXPECT_EQ(gmail_category_code("updates", false), 3);
  // The flag moves "updates" from 3 to 1 but leaves "primary" at 0.
  EXPECT_EQ(gmail_category_code("updates", true), 1);
  EXPECT_EQ(gmail_category_code("primary", true), 0);
  EXPECT_EQ(gmail_category_code("primary", false), 0);
  EXPECT_EQ(gmail_category_code("promotions", false), 2);
  EXPECT_EQ(gmail_category_code("forums", false), 1);
}

TEST(ParsingSteps, Table) {
  std::set<std::string> keys;
  // The keys go into the caller's set, so a repeated address leaves one entry and earlier keys
  // stay.
  add_sender_sync_keys({"a@x", "a@x"}, keys);
  EXPECT_EQ(keys, (std::set<std::string>{"senders/a@x"}));
  add_example_sync_keys({}, keys);
  EXPECT_EQ(keys.size(), 1u);

  using P = std::pair<std::string, std::string>;
  // The first colon splits the line, so later ones belong to the value. Names are lower-cased for
  // ASCII letters only, which leaves the accented capital below unchanged, and an empty name is
  // allowed.
  EXPECT_EQ(split_status_field_line("Action:   failed  "), P("action", "failed"));
  EXPECT_EQ(split_status_field_line("Status : 5.1.1"), P("status", "5.1.1"));
  EXPECT_EQ(split_status_field_line("X-Note: a: b"), P("x-note", "a: b"));
  EXPECT_EQ(split_status_field_line("\xC3\x89TAT: x"), P("\xC3\x89tat", "x"));
  EXPECT_EQ(split_status_field_line("no colon"), std::nullopt);
  EXPECT_EQ(split_status_field_line(":x"), P("", "x"));

  using V = std::pair<std::string_view, std::string_view>;
  // The parts are views, not copies, so the rule text must outlive them. A part without "=" is
  // skipped, one with an empty value is kept, and spaces are not trimmed.
  EXPECT_EQ(rule_part_pairs("FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU"),
            (std::vector<V>{{"FREQ", "YEARLY"}, {"BYMONTH", "10"}, {"BYDAY", "-1SU"}}));
  EXPECT_EQ(rule_part_pairs("A;B=1;;C="), (std::vector<V>{{"B", "1"}, {"C", ""}}));
  EXPECT_EQ(rule_part_pairs("X=1=2"), (std::vector<V>{{"X", "1=2"}}));
  EXPECT_EQ(rule_part_pairs("A = b"), (std::vector<V>{{"A ", " b"}}));

  using S = std::vector<std::string>;
  EXPECT_EQ(search_prefix_terms("l'\xC3\xA9t\xC3\xA9 42"), (S{"\"l\"*", "\"\xC3\xA9t\xC3\xA9\"*", "\"42\"*"}));
  EXPECT_EQ(search_prefix_terms("foo_bar-baz"), (S{"\"foo\"*", "\"bar\"*", "\"baz\"*"}));
  EXPECT_TRUE(search_prefix_terms(" ,.;! ").empty());
  EXPECT_EQ(search_prefix_terms("x\xC2\xB2"), (S{"\"x\xC2\xB2\"*"}));
  // The combining accent U+0301 is neither letter nor digit, so it splits the word, whereas the
  // superscript two above counts as part of its word.
  EXPECT_EQ(search_prefix_terms("e\xCC\x81t"), (S{"\"e\"*", "\"t\"*"}));
  // Operator words are searched for as words.
  EXPECT_EQ(search_prefix_terms("cats OR dogs NOT"), (S{"\"cats\"*", "\"OR\"*", "\"dogs\"*", "\"NOT\"*"}));

  const std::vector<AddressView> addrs = {{"A@x.org", true}, {"b@x.org", false}, {"\xC3\x89@x.org", true}};
  using C = std::vector<std::pair<std::string, bool>>;
  EXPECT_EQ(verified_address_coverage(addrs, AccountKeyView{{"a@X.org", "\xC3\xA9@x.org"}}),
            (C{{"A@x.org", true}, {"\xC3\x89@x.org", false}}));
  EXPECT_EQ(verified_address_coverage(addrs, std::nullopt), (C{{"A@x.org", false}, {"\xC3\x89@x.org", false}}));

  // Only Google accounts signed in through OAuth are listed; the second row differs from the first
  // in case alone and adds no entry.
  const auto excluded = bridge_excluded_accounts(
      {{"g@x", "oauth", "google"}, {"G@x", "oauth", "Google"}, {"p@x", "password", "google"}, {"n@x", "oauth", {}}});
  ASSERT_EQ(excluded.size(), 1u);
  EXPECT_EQ(excluded[0].dump(), R"({"email":"g@x","reason":"google_oauth"})");
  EXPECT_TRUE(bridge_excluded_accounts({}).empty());

  // The fingerprint is the tenth field, after nine colons. A short "fpr" line yields an empty
  // string instead of being skipped, while "FPR" and other record types are ignored.
  EXPECT_EQ(colon_listing_fingerprints("fpr:::::::::ABCD:\nFPR:::::::::X:\nsec:x\r\nfpr:a:b\r\nfpr:::::::::EF01\r\n"),
            (S{"ABCD", "", "EF01"}));

  using A = std::vector<std::uint64_t>;
  EXPECT_EQ(object_identifier_arcs("1.2.840.113549.1.7.1"), (A{1, 2, 840, 113549, 1, 7, 1}));
  // A part that is empty, not a number, negative or too large for 64 bits becomes 0 and keeps its
  // place. A 0 in the result therefore does not prove that the text held one.
  EXPECT_EQ(object_identifier_arcs("1..2"), (A{1, 0, 2}));
  EXPECT_EQ(object_identifier_arcs("+5.x"), (A{5, 0}));
  EXPECT_EQ(object_identifier_arcs(""), (A{0}));
  EXPECT_EQ(object_identifier_arcs("-1"), (A{0}));
  EXPECT_EQ(object_identifier_arcs("99999999999999999999"), (A{0}));
  EXPECT_EQ(object_identifier_arcs("18446744073709551615"), (A{UINT64_MAX}));
}

}  // namespace
}  // namespace kelv::base::text
