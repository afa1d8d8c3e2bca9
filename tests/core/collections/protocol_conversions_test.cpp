/*
 * Compares conversion results with literal expectations, each test covering one kind of input:
 * message flags, EHLO reply lines, IMAP list entries, and account or address records. The flag and
 * EHLO tests walk a table of input and answer pairs, so a new case is one more row. The listing
 * and bridge tests compare entire results, so a changed default, order or null fails them.
 */
#include <gtest/gtest.h>

#include "core/collections/protocol_conversions.h"

namespace kelv::core::collections {
namespace {

TEST(ProtocolConversions, MdnKeyword) {
  // The whole flag must match, ignoring ASCII case: "$mdnsent" counts, while "$MDNSentX" rules out
  // a prefix search.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"$mdnsent"}, true},
      {{"\\Seen", "$MDNSent"}, true},
      {{"\\Seen", "\\Answered", "\\Flagged"}, false},
      {{"$MDNSentX"}, false},
      {{}, false},
  };
  for (const auto& [flags, expected] : cases) EXPECT_EQ(has_mdn_sent_keyword(flags), expected);
}

TEST(ProtocolConversions, EhloDsn) {
  // What counts is the first word of a line, after leading blanks. "SIZE 100 DSN" has DSN as a
  // later word and gives false; " \t DSN extra" gives true.
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"mx.example.org", "PIPELINING", "DSN"}, true},
      {{"dsn"}, true},
      {{" \t DSN extra"}, true},
      {{"DSNX"}, false},
      {{"SIZE 100 DSN"}, false},
      {{"8BITMIME", ""}, false},
      {{}, false},
  };
  for (const auto& [lines, expected] : cases) EXPECT_EQ(server_supports_dsn(lines), expected) << lines.size();
}

TEST(ProtocolConversions, ListingEntries) {
  std::vector<mail::imap::ListEntry> in(4);
  in[0] = {{"\\Archive", "\\HasNoChildren"}, "/", "Archive"};
  // Two backslashes and mixed case still mark the entry as not selectable, the last value in its
  // expected row.
  in[1] = {{"\\\\NONexistent", "\\All"}, "/", "All"};
  in[2] = {{"\\Noselect"}, std::nullopt, "Parent"};
  in[3] = {{}, ".", "INBOX"};
  EXPECT_EQ(listing_entries(in), (std::vector<ListingEntry>{{"Archive", "/", true, false, true},
                                                           {"All", "/", false, true, false},
                                                           {"Parent", std::nullopt, false, false, false},
                                                           {"INBOX", ".", false, false, true}}));
}

TEST(ProtocolConversions, BridgeRecords) {
  records::Account plain, google;
  plain.id = "a1";
  plain.email = "ann@x.test";
  google.id = "g1";
  google.email = "g@gmail.test";
  google.displayName = "G";
  google.color = "#112233";
  google.authMethod = records::AuthMethod::Oauth;
  google.provider = "google";
  // Unset optional values must appear as null, not be left out.
  EXPECT_EQ(bridge_account_records({plain, google}).dump(),
            R"([{"color":null,"displayName":null,"email":"ann@x.test","excluded":false,"id":"a1"},)"
            R"({"color":"#112233","displayName":"G","email":"g@gmail.test","excluded":true,"id":"g1"}])");
  // Just the provider differs from the excluded record, so OAuth alone does not exclude an
  // account.
  records::Account ms = google;
  ms.provider = "microsoft";
  EXPECT_EQ(bridge_account_records({ms})[0]["excluded"], false);
  EXPECT_EQ(bridge_address_records({{"a@x.test", std::nullopt}, {"b@x.test", "B"}}).dump(),
            R"([{"email":"a@x.test","name":null},{"email":"b@x.test","name":"B"}])");
}

}  // namespace
}  // namespace kelv::core::collections
