// The routines the mail commands share: the inbox event, the conversation
// fields of a page of rows, and which authentication results are kept.
#include <gtest/gtest.h>

#include "core/storage/cache/cache_fixture.h"
#include "core/commands/shared/mail_routines.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/messages.h"
#include "support/event_recorder.h"

namespace kelv::core::commands {
namespace {

// Checks the shared mail routines one by one, from the emitted event to the rows they fill in. The
// event test records what the handle sends and compares the payload byte for byte. The
// authentication test passes a message through the filter and looks only at whether its results
// survive. The conversation test stores two linked messages, assigns their conversation and then
// has a page of rows completed from the database.
TEST(MailRoutines, InboxChangedCarriesTheAccountIdAsText) {
  auto sink = std::make_shared<test::EventRecorder>();
  auto handle = shim::AppHandle::create(sink);
  emit_inbox_changed(handle, "acc-1");
  // The quote and the newline must come out escaped, while the two UTF-8 bytes of the accented
  // letter pass through unchanged.
  emit_inbox_changed(handle, "\"quoted\" \xc3\xa9\n");
  ASSERT_EQ(sink->events.size(), 2u);
  EXPECT_EQ(sink->events[0], (std::pair<std::string, std::string>{"mail:inbox_changed", R"({"accountId":"acc-1"})"}));
  EXPECT_EQ(sink->events[1].second, "{\"accountId\":\"\\\"quoted\\\" \xc3\xa9\\n\"}");
}

TEST(MailRoutines, AuthenticationResultsOnlyFromTheComparedProvider) {
  struct Case {
    std::optional<std::string> authserv_id;
    std::string domain;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"mx.google.com", "gmail.com", true},
      {"mx.google.com", "outlook.com", false},
      {std::nullopt, "outlook.com", true},  // no id: only the provider that writes none
      {std::nullopt, "gmail.com", false},
      {"mx.google.com", "unknown-provider.example", false},
      // A domain no provider is known for is its own provider: its own
      // server's results are kept, a stranger's are not.
      {"mx.self-hosted.example", "self-hosted.example", true},
      {"mx.stranger.example", "self-hosted.example", false},
      {std::nullopt, "self-hosted.example", false},
  };
  for (const auto& c : cases) {
    records::MailDetail d;
    // Results are present in each case, so an empty field afterwards can only come from the
    // filter.
    d.meta.auth = records::AuthResults{};
    d.meta.auth->authservId = c.authserv_id;
    d.meta.auth->dmarc = "pass";
    auto out = filter_by_same_provider(d, c.domain);
    EXPECT_EQ(out.meta.auth.has_value(), c.kept) << c.authserv_id.value_or("-") << " " << c.domain;
  }
  records::MailDetail none;
  // A message without results comes back equal to what went in.
  EXPECT_EQ(filter_by_same_provider(none, "gmail.com"), none);
}

class ThreadSizes : public test::cache::CacheTest {};

TEST_F(ThreadSizes, RowsOfOneConversationShareItsIdAndCount) {
  auto put = [&](std::uint32_t uid, const std::string& mid, std::optional<std::string> irt) {
    auto m = test::cache::envelope(uid, mid, uid == 1 ? "Plan" : "Re: Plan");
    m.receivedAt = 100 * uid;
    m.inReplyTo = std::move(irt);
    ASSERT_TRUE(storage::envelopes_upsert(*db, "acc", "INBOX", m));
  };
  put(1, "<a@x>", std::nullopt);
  put(2, "<b@x>", "<a@x>");
  // Has to follow both inserts: it links uid 2 to uid 1 through the reply header, and the ids and
  // sizes read below come from it.
  ASSERT_TRUE(storage::assign_conversations(*db, "acc"));

  std::vector<records::MailListItem> rows(3);
  rows[0].uid = 1;
  rows[1].uid = 2;
  // No message with this uid is stored, so the row must keep the id and size it came with instead
  // of being reset.
  rows[2].uid = 99;
  rows[2].threadId = "kept";
  rows[2].threadSize = 7;
  ASSERT_TRUE(thread_sizes_for_messages(*db, "acc", "INBOX", rows));
  ASSERT_TRUE(rows[0].threadId);
  EXPECT_EQ(rows[0].threadId, rows[1].threadId);
  EXPECT_EQ(rows[0].threadSize, 2u);
  EXPECT_EQ(rows[1].threadSize, 2u);
  EXPECT_EQ(rows[2].threadId, std::optional<std::string>("kept"));
  EXPECT_EQ(rows[2].threadSize, 7u);

  // An empty page is a success, not an error.
  std::vector<records::MailListItem> empty;
  EXPECT_TRUE(thread_sizes_for_messages(*db, "acc", "INBOX", empty));
}

}  // namespace
}  // namespace kelv::core::commands
