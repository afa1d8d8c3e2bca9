/*
 * Checks that a mail's sender, subject and raw header text give the expected inbox category, and
 * that header fields read the way the category cues rely on. The category tests send one table row
 * per situation through name_of and compare category names as text. Two further tests work on
 * header blocks alone: one pins the values cue_header_value returns, the other demands that a
 * HeaderFields object, built once per block, agrees with the single-lookup readers. That last test
 * also needs the .eml files of the test data directory; the others carry their inputs in the code.
 */
#include "core/mail/category/heuristic_category.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/text/header_fields.h"
#include "base/text/header_text.h"
#include "support/temp_dir.h"

namespace kelv::core::mail::category {
namespace {

using C = InboxCategory;
// An absent input, as distinct from an empty one: kNone as headers means that no header text was
// given, whereas "" would be a block without fields. The spelled-out type lets one constant fill a
// sender, subject or headers column.
constexpr std::optional<std::string_view> kNone = std::nullopt;

std::string_view name_of(const CategoryInput& in) { return category_name(heuristic_category(in)); }

// The other category tests compare names and not enum values, so these four lines tie each name to
// its category. Two categories sharing one name would otherwise go unnoticed there.
TEST(HeuristicCategory, Names) {
  EXPECT_EQ(category_name(C::Primary), "primary");
  EXPECT_EQ(category_name(C::Newsletters), "newsletters");
  EXPECT_EQ(category_name(C::Promotions), "promotions");
  EXPECT_EQ(category_name(C::Notifications), "notifications");
}

// The situations the category has to get right, one row each; a row may
// also check how one header field reads.
TEST(HeuristicCategory, EdgeCases) {
  // A row that sets field must also set value and headers, because the check builds a std::string
  // from value and dereferences headers.
  struct Case {
    const char* what;
    std::optional<std::string_view> sender, subject, headers;
    C expected;
    const char* field = nullptr;  // when set, cue_header_value(headers, field) == value
    const char* value = nullptr;
  };
  // Several rows differ in one detail, which is the point tested. The bank.example mail has a list
  // cue and a sender cue and counts as a notification; adding X-Campaign alone turns it into a
  // newsletter. "Order.Status" is a sender cue while "reorder" is not, so "order" inside a longer
  // word does not count for senders. Subjects are looser: "Wholesale" is promotional because it
  // contains "sale".
  const Case cases[] = {
      {"no-reply sender, receipt, no header text", "No-Reply@shop.example", "Your receipt", kNone, C::Notifications},
      {"empty List-Unsubscribe and a promotion", "news@shop.example", "Black Friday: -50% on everything",
       "List-Unsubscribe:\r\n", C::Promotions, "list-unsubscribe", ""},
      {"Precedence bulk, ordinary sender", "anne@example.org", "Weekly digest", "Precedence: bulk\r\n",
       C::Newsletters},
      {"list and sender cue without campaign", "alerts@bank.example", "Monthly statement",
       "List-Id: <bank.example>\r\nPrecedence: list\r\n", C::Notifications},
      {"list and sender cue with a campaign", "alerts@bank.example", "Monthly statement",
       "List-Id: <bank.example>\r\nPrecedence: list\r\nX-Campaign: 42\r\n", C::Newsletters},
      {"List-Id without Precedence", "anne@example.org", "Hello", "List-Id: <club.example>\r\n", C::Primary},
      {"Auto-Submitted no", "anne@example.org", "Hello", "Auto-Submitted: no\r\n", C::Primary},
      {"Auto-Submitted NO", "anne@example.org", "Hello", "Auto-Submitted:  NO \r\n", C::Primary},
      {"Auto-Submitted auto-generated", "anne@example.org", "Hello", "Auto-Submitted: auto-generated\r\n",
       C::Notifications},
      {"X-Mailer SendinBlue", "anne@example.org", "Hello", "X-Mailer: SendinBlue v3\r\n", C::Newsletters},
      {"transactional phrase without cue", "marc@example.org", "Nouveau mot de passe du wifi", "Subject: x\r\n",
       C::Primary},
      {"Order.Status sender", "Order.Status@shop.example", "Hello", kNone, C::Notifications},
      {"reorder sender", "reorder@shop.example", "Hello", kNone, C::Primary},
      {"folded List-Id", "anne@example.org", "Hello", "List-Id: a\r\n b\r\n", C::Primary, "list-id", "a b"},
      {"no word boundaries", "news@shop.example", "Wholesale prices", "Precedence: bulk\r\n", C::Promotions},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_of({c.sender, c.subject, c.headers}), category_name(c.expected)) << c.what;
    // Two rows use this second check: an empty List-Unsubscribe must read as present with the
    // value "", and the folded "a\r\n b" must read as "a b".
    if (c.field) {
      EXPECT_EQ(cue_header_value(*c.headers, c.field), std::optional<std::string>(c.value)) << c.what;
    }
  }
}

TEST(HeuristicCategory, HeaderLookup) {
  // A value of nullopt means that no field bears the name, which must stay distinguishable from a
  // field that is present but empty.
  struct Case {
    std::string_view headers, name;
    std::optional<std::string> value;
  };
  // Names match without regard to case and as a whole, so "x-campaign" does not find
  // X-Campaign-Other. Folded pieces are trimmed and joined by one space: "a\n\tb \n  c" gives "a b
  // c". The first colon alone separates name from value, hence "a:b:c" survives. Of two fields
  // with one name the first wins, and the byte E9, which is not valid UTF-8 there, comes back as
  // the replacement character EF BF BD.
  const Case cases[] = {
      {"List-Id: a\r\n b\r\n", "list-id", "a b"},
      {"List-Id: a\n\tb \n  c\nX: y\n", "LIST-ID", "a b c"},
      {"  List-Id  :  spaced  \r\n", "list-id", "spaced"},
      {"Precedence: bulk", "precedence", "bulk"},  // no final line end
      {"Precedence:\r\n", "precedence", ""},      // present, empty
      {"List-Id: a\r\n", "precedence", std::nullopt},
      {"", "list-id", std::nullopt},
      {"no colon here\r\nList-Id: x\r\n", "list-id", "x"},
      {"List-Id: first\r\nList-Id: second\r\n", "list-id", "first"},
      // An empty line ends the value; what follows is read as a field again.
      {"List-Id: a\r\n\r\n b\r\n", "list-id", "a"},
      // Folding is ignored while searching: a continuation line can match.
      {"Subject: hi\r\n List-Id: inner\r\n", "list-id", "inner"},
      {"X-Mailer: caf\xE9\r\n", "x-mailer", "caf\xEF\xBF\xBD"},
      {"X-Mailer: a:b:c\r\n", "x-mailer", "a:b:c"},
      {"X-Campaign-Other: 1\r\n", "x-campaign", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cue_header_value(c.headers, c.name), c.value) << c.headers;
}

// A block read once answers every lookup as the one-shot readers do: the
// cue reading, the first field and every field of a name, over the blocks
// of the lookup cases above and the header blocks of real test mail, for
// every name they hold and the cue names.
TEST(HeuristicCategory, HeaderFieldsReadOnceAnswerAsTheOneShotReaders) {
  // These blocks aim at spots where two readers could drift apart: a missing line end, repeated
  // names, a field after an empty line, invalid UTF-8 around names and values, non-breaking
  // spaces, bare LF folding, an empty name and an empty block.
  std::vector<std::string> blocks = {
      "List-Id: a\r\n b\r\n", "  List-Id  :  spaced  \r\n", "Precedence: bulk", "Precedence:\r\n",
      "no colon here\r\nList-Id: x\r\n", "List-Id: first\r\nList-Id: second\r\n",
      "List-Id: a\r\n\r\n b\r\nX-Late: after the end\r\n", "Subject: hi\r\n List-Id: inner\r\n",
      "X-Mailer: caf\xE9\r\n", "\xFF\xFEList-Unsubscribe: <u>\r\nPrecedence: \xC3\r\n",
      "\xC2\xA0List-Id:\xC2\xA0nbsp\xC2\xA0\r\n\tcont\r\n", "Content-Type: text/plain\n\t; charset=utf-8\n\n",
      ":\r\n: empty name\r\n", ""};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(kelv::test::test_data(""))) {
    if (entry.path().extension() != ".eml") continue;
    // Binary mode keeps CR and LF as stored, on which the search for the end of the headers
    // depends.
    std::ifstream in(entry.path(), std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The header block ends at the first empty line, looked for with CRLF and, if there is none,
    // with bare LF. Keeping end + 2 bytes retains the last field's own line end: "A:
    // 1\r\n\r\nbody" has end = 4 and yields "A: 1\r\n". With LF the two bytes are both line feeds.
    // A file with no empty line is taken whole.
    auto end = raw.find("\r\n\r\n");
    if (end == std::string::npos) end = raw.find("\n\n");
    blocks.push_back(raw.substr(0, end == std::string::npos ? raw.size() : end + 2));
  }
  // The list above supplies 14 blocks, so at least 17 mail files must have been found. A missing
  // or nearly empty data directory thus fails here instead of quietly shrinking the test.
  ASSERT_GT(blocks.size(), 30u);
  for (const auto& block : blocks) {
    // The empty name and "nothing-like-it" test lookups that may find nothing; the loop below adds
    // the names present in the block.
    std::set<std::string> names = {"list-id", "list-unsubscribe", "precedence", "x-mailer", "auto-submitted",
                                   "content-type", "x-late", "", "nothing-like-it"};
    std::size_t pos = 0;
    while (pos < block.size()) {
      auto nl = block.find('\n', pos);
      if (nl == std::string::npos) nl = block.size();
      const auto line = block.substr(pos, nl - pos);
      // The text before the first colon goes in untrimmed and with its case kept, continuation
      // lines included. For "Subject: hi\r\n List-Id: inner\r\n" the set gains "Subject" and "
      // List-Id" with its leading space, so odd spellings are looked up as well.
      if (auto colon = line.find(':'); colon != std::string::npos) names.insert(line.substr(0, colon));
      pos = nl + 1;
    }
    // Built outside the loop over names, so that one object has to answer every lookup for its
    // block.
    const base::text::HeaderFields fields(block);
    for (const auto& name : names) {
      // These comparisons show agreement, not correctness: an error shared by both sides would
      // pass. The expected values themselves are pinned in HeaderLookup.
      EXPECT_EQ(fields.line_value(name), cue_header_value(block, name)) << block << " | " << name;
      EXPECT_EQ(fields.value(name), base::text::header_value(block, name)) << block << " | " << name;
      EXPECT_EQ(fields.values(name), base::text::raw_header_values(block, name)) << block << " | " << name;
    }
  }
}

// Each cue alone, with a neutral sender and subject: the list and campaign
// cues give "newsletters", the sender cue "notifications", none "primary".
TEST(HeuristicCategory, HeaderCues) {
  struct Case {
    std::string_view headers;
    C expected;
  };
  // Presence is enough for some fields: X-Klaviyo counts with an empty value. Auto-Submitted
  // counts unless its value is exactly "no", so an empty value and "notice" both give
  // notifications. The last two rows place invalid bytes differently: in front of a field name
  // they spoil that name, while in the value of an earlier field they leave the following
  // List-Unsubscribe readable.
  const Case cases[] = {
      {"List-Unsubscribe: <mailto:u@x>\r\n", C::Newsletters},
      {"Precedence: Bulk\r\n", C::Newsletters},
      {"Precedence: junk\r\n", C::Primary},
      {"Precedence: list\r\n", C::Primary},  // needs List-Id
      {"List-Id: <l.x>\r\nPrecedence: mailing-list\r\n", C::Newsletters},
      {"X-CampaignID: 9\r\n", C::Newsletters},
      {"X-MC-User: 9\r\n", C::Newsletters},
      {"X-Mailchimp-Campaign: 9\r\n", C::Newsletters},
      {"X-Mailin-Campaign: 9\r\n", C::Newsletters},
      {"X-Klaviyo:\r\n", C::Newsletters},
      {"X-HS-Campaign: 9\r\n", C::Newsletters},
      {"X-Marketing: yes\r\n", C::Newsletters},
      {"X-Mailer: Brevo\r\n", C::Newsletters},
      {"X-Mailer: HubSpot\r\n", C::Newsletters},
      {"X-Mailer: ActiveCampaign\r\n", C::Newsletters},
      {"X-Mailer: Mailjet\r\n", C::Newsletters},
      {"X-Mailer: Thunderbird 115\r\n", C::Primary},
      {"X-SG-EID: 9\r\n", C::Primary},  // fetched for other readers, not a cue
      {"Auto-Submitted: auto-replied\r\n", C::Notifications},
      {"Auto-Submitted:\r\n", C::Notifications},
      {"Auto-Submitted: no\r\n", C::Primary},
      {"Auto-Submitted: notice\r\n", C::Notifications},
      {"\xFF\xFEList-Unsubscribe: <u>\r\nPrecedence: \xC3\r\n", C::Primary},  // broken first name
      {"X-Junk: \xFF\r\nList-Unsubscribe: <u>\r\n", C::Newsletters},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name_of({"anne@example.org", "Hello", c.headers}), category_name(c.expected)) << c.headers;
}

TEST(HeuristicCategory, SenderCue) {
  struct Case {
    std::string_view sender;
    bool automated;
  };
  // Cues are sought in the part before "@", or in the whole text when there is none. Some count
  // away from the start, as in "team+notifications" and "shop-noreply", while "my.alerts" shows
  // that others must open the address. Separators between the words of a phrase vary:
  // "do_not.reply", "ne-pas-repondre" and "nicht.antworten" are all recognised.
  const Case cases[] = {
      {"noreply@x.org", true},
      {"do_not.reply@x.org", true},
      {"ne-pas-repondre@x.fr", true},
      {"nicht.antworten@x.de", true},
      {"MAILER-DAEMON@x.org", true},
      {"team+notifications@x.org", true},
      {"shop-noreply", true},  // no "@": the whole address
      {"notify@x.org", true},
      {"Alert-Center@x.org", true},
      {"security@x.org", true},
      {"postmaster@x.org", true},
      {"bounces+123@x.org", true},
      {"automated@x.org", true},
      {"system@x.org", true},
      {"verify@x.org", true},
      {"account.team@x.org", true},
      {"verification@x.org", true},
      {"receipts@x.org", true},
      {"billing@x.org", true},
      {"invoice@x.org", true},
      {"facturation@x.fr", true},
      {"facture@x.fr", true},
      {"commandes@x.fr", true},
      {"bestellung@x.de", true},
      {"rechnung@x.de", true},
      {"anne@x.org", false},
      {"my.alerts@x.org", false},  // "alert" only counts at the start
      {"x@noreply.example", false},  // the domain does not count
      {"", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name_of({c.sender, "Hello", kNone}), c.automated ? "notifications" : "primary") << c.sender;
  // An absent sender must behave like the empty one in the table, and a mail with no input at all
  // falls through to primary.
  EXPECT_EQ(name_of({kNone, "Hello", kNone}), "primary");
  EXPECT_EQ(name_of({kNone, kNone, kNone}), "primary");
}

// The decision rules in their order, with the subject lower-cased over all
// of Unicode.
TEST(HeuristicCategory, Decision) {
  // One header line per kind of cue, so that a row can raise the list cue or the campaign cue
  // without the other.
  constexpr std::string_view kList = "List-Unsubscribe: <u>\r\n";
  constexpr std::string_view kCampaign = "X-Campaign: 1\r\n";
  struct Case {
    std::optional<std::string_view> sender, subject, headers;
    C expected;
  };
  // Rows with two competing signs fix the order. "Your order: 20% off next time" holds a
  // transactional and a promotional phrase; with a list cue the transactional one wins.
  // "BESTÄTIGEN" needs Ä lowered to ä, which ASCII-only lowering would miss.
  const Case cases[] = {
      // Transactional phrase plus any cue wins over a promotional one.
      {"shop@x.org", "Your order: 20% off next time", kList, C::Notifications},
      {"shop@x.org", "CODE DE VÉRIFICATION", kCampaign, C::Notifications},
      {"shop@x.org", "BESTÄTIGEN SIE IHRE ADRESSE", kList, C::Notifications},
      {"shop@x.org", "Reçu de paiement", kList, C::Notifications},
      {"noreply@x.org", "Password changed", kNone, C::Notifications},
      {"shop@x.org", "Your receipt", kNone, C::Primary},
      // Promotional phrase with a list or campaign cue.
      {"shop@x.org", "SONDERANGEBOT", kCampaign, C::Promotions},
      {"shop@x.org", "Jusqu'à -70 %", kList, C::Promotions},
      {"shop@x.org", "Livraison offerte", kList, C::Promotions},
      {"noreply@x.org", "Big sale", kNone, C::Notifications},  // sender cue alone
      {"shop@x.org", "Big sale", kNone, C::Primary},
      // List with sender cue; campaign turns it back into a newsletter.
      {"noreply@x.org", "News", kList, C::Notifications},
      {"noreply@x.org", "News", std::string_view("List-Unsubscribe: <u>\r\nX-Marketing: 1\r\n"), C::Newsletters},
      {"shop@x.org", kNone, kList, C::Newsletters},
  };
  for (const auto& c : cases)
    EXPECT_EQ(name_of({c.sender, c.subject, c.headers}), category_name(c.expected)) << c.subject.value_or("-");
}

}  // namespace
}  // namespace kelv::core::mail::category
