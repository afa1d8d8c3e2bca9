// Sending to a mailing list from the composer: the user's lists from a
// loopback stand-in of the lists service, a list chosen in the To field,
// the newsletter card's facts, the check of the sending domain and its
// question, and the newsletter job that sending records and starts. Then
// the pure rules behind them.
// The lists client first: it names the network layer in a way a later
// core::net declaration would shadow.
#include "core/lists/lists_service.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include "composer_fixture.h"

#include "app/composer/compose_draft.h"
#include "app/composer/newsletter_lists.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "core/storage/features/contacts.h"
#include "core/storage/features/newsletter_jobs.h"
#include "shim/clock.h"
#include "support/http_stand_in.h"

namespace kelv::test::composer {
namespace {

using namespace std::chrono_literals;
using app::composer::MailingListEntry;
using Strings = std::vector<std::string>;

template <class Row>
std::vector<Row> rows_of(app::ui::RowModelBase* m) {
  return m != nullptr ? static_cast<app::ui::RowModel<Row>*>(m)->rows() : std::vector<Row>{};
}

constexpr const char* kLists = R"({"lists":[
  {"id":"l1","name":"Équipe Vente","slug":"vente","senderName":"Ventes","senderAddress":"news@example.org",
   "counts":{"active":42}},
  {"id":"l2","name":"Team","slug":"team","senderName":"Me","senderAddress":"ME@Example.org","counts":{"active":1}},
  {"name":"without id","counts":{"active":3}},
  {"id":"l3","name":"Tiny","counts":{"active":2.5}}]})";

class ComposerNewsletter : public ComposerTest {
 protected:
  void SetUp() override {
    ComposerTest::SetUp();
    if (HasFatalFailure()) return;
    server_.route("/v1/lists", test::reply(200, {}, kLists));
    server_.route("/v1/lists/l1", test::reply(200, {}, R"({"id":"l1","name":"Équipe Vente"})"));
    server_.route("/v1/lists/l1/subscribers",
                  test::reply(200, {}, R"({"items":[{"id":"s1","email":"ann@example.net"}],"total":1})"));
    server_.route("/v1/lists/domain-check", [this](const test::StandInRequest&) {
      std::lock_guard lock(mutex_);
      return test::reply(200, {}, check_answer_);
    });
    lists_session_ = [url = server_.url("")]() -> core::Result<core::lists::ListsSession> {
      return core::lists::ListsSession{{url, "tok"}, core::api::build_lists_http_client(), 1};
    };
    use_account(account_);
    handlers().open_new_message();
    ASSERT_TRUE(wait_for([&] { return handlers().newsletter().lists().size() == 3; }));
  }
  void answer_checks_with(std::string body) {
    std::lock_guard lock(mutex_);
    check_answer_ = std::move(body);
  }
  std::vector<app::ui::RecipientSuggestion> to_suggestions() {
    return rows_of<app::ui::RecipientSuggestion>(composer().get_to_suggestions());
  }
  std::vector<app::ui::RecipientChip> to_chips() {
    return rows_of<app::ui::RecipientChip>(composer().get_to_recipients());
  }
  std::vector<app::ui::DomainCheckRow> check_rows() {
    return rows_of<app::ui::DomainCheckRow>(composer().get_newsletter_dns_labels());
  }

  shim::ScopedManualClock clock_;
  test::HttpStandIn server_;
  std::mutex mutex_;
  std::string check_answer_ = R"({"domain":"example.org","ok":true,"checks":[{"level":"ok","title":"SPF","detail":"pass"}]})";
};

// A full composer reads the lists it may write to each time its draft is
// drawn: when opened and again when an undone send gives it back; a draft
// gone reads nothing, and a reply drawn in place never does.
TEST_F(ComposerNewsletter, OnlyAFullComposerReadsTheListsEachTimeItIsDrawn) {
  EXPECT_EQ(server_.hits("/v1/lists"), 1u) << "the new message opened";
  composer().invoke_recipient_text_accepted(0, "ann@example.net");
  composer().set_subject(QStringLiteral("Bonjour"));
  composer().set_composer_body(QStringLiteral("Bonjour Ann,"));
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().send_pending(); }));
  settle(100);
  EXPECT_EQ(server_.hits("/v1/lists"), 1u) << "the draft went with the send";
  composer().invoke_undo_send_clicked();
  ASSERT_TRUE(handlers().draft());
  EXPECT_TRUE(wait_for([&] { return server_.hits("/v1/lists") == 2u; })) << "given back, drawn again";
  composer().invoke_close_requested();
  if (composer().get_composer_confirmation() != 0) composer().invoke_discard_confirmed();
  ASSERT_FALSE(handlers().draft());

  auto reply = app::composer::new_draft(account_.id, account_.email);
  reply.inline_reply = true;
  reply.to = {"ann@example.net"};
  handlers().open_composer_with_draft(reply, 1, 0);
  ASSERT_TRUE(handlers().draft());
  settle(200);
  EXPECT_EQ(server_.hits("/v1/lists"), 2u) << "a reply in place reads no lists";
}

// A list found by a part of its name, without its accents, becomes the
// recipient; its chip follows the address chips and goes with Backspace.
TEST_F(ComposerNewsletter, AListChosenInToMakesTheDraftANewsletter) {
  composer().invoke_recipient_text_edited(1, "equipe");
  clock_->advance(120ms);
  settle(100);
  EXPECT_TRUE(rows_of<app::ui::RecipientSuggestion>(composer().get_cc_suggestions()).empty()) << "lists go in To only";
  composer().invoke_recipient_text_edited(1, "");

  composer().invoke_recipient_text_edited(0, "equipe");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return !to_suggestions().empty(); }));
  const auto first = to_suggestions().front();
  EXPECT_TRUE(first.list);
  EXPECT_EQ(first.name, QStringLiteral("Équipe Vente"));
  EXPECT_EQ(first.label, QStringLiteral("Newsletter: 42 subscribers, each gets their own copy"));

  composer().invoke_suggestion_chosen(0, 0);
  EXPECT_TRUE(composer().get_newsletter_mode());
  EXPECT_TRUE(composer().get_to_text().isEmpty());
  ASSERT_EQ(to_chips().size(), 1u);
  EXPECT_EQ(to_chips()[0].label, QStringLiteral("Équipe Vente"));
  EXPECT_EQ(to_chips()[0].kind, app::ui::RecipientKind::List);
  EXPECT_EQ(to_chips()[0].count, 42);
  EXPECT_EQ(composer().get_newsletter_list_name(), QStringLiteral("Équipe Vente"));
  EXPECT_EQ(composer().get_newsletter_subscriber_count(), 42);
  EXPECT_EQ(composer().get_newsletter_sender_name(), QStringLiteral("Ventes"));
  EXPECT_EQ(composer().get_newsletter_sender_address(), QStringLiteral("me@example.org"));
  EXPECT_EQ(composer().get_newsletter_list_address(), QStringLiteral("news@example.org"));
  EXPECT_FALSE(composer().get_newsletter_gmail_sender());
  // Backspace in an empty copy field leaves the list, whose chip is in To.
  composer().invoke_recipient_backspace(1);
  composer().invoke_recipient_backspace(2);
  EXPECT_TRUE(composer().get_newsletter_mode());
  EXPECT_EQ(to_chips().size(), 1u);

  // The chosen list is not offered again; an address typed in To sits
  // before the list chip and is a recipient too many.
  composer().invoke_recipient_text_edited(0, "e");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return !to_suggestions().empty(); }));
  for (const auto& s : to_suggestions()) EXPECT_NE(s.name, QStringLiteral("Équipe Vente"));
  EXPECT_EQ(to_suggestions().front().name, QStringLiteral("Team"));
  composer().invoke_recipient_text_edited(0, "ann@example.org,");
  ASSERT_EQ(to_chips().size(), 2u);
  EXPECT_EQ(to_chips()[1].kind, app::ui::RecipientKind::List);
  EXPECT_TRUE(composer().get_newsletter_other_recipients());
  composer().invoke_recipient_backspace(0);
  EXPECT_FALSE(composer().get_newsletter_other_recipients());
  EXPECT_TRUE(composer().get_newsletter_mode());
  composer().invoke_recipient_backspace(0);
  EXPECT_FALSE(composer().get_newsletter_mode());
  EXPECT_TRUE(to_chips().empty());

  // Enter on a part of a name chooses too; a list whose address is the
  // sender's shows no separate list address (letter case aside).
  composer().invoke_recipient_text_accepted(0, "team");
  EXPECT_TRUE(composer().get_newsletter_mode());
  EXPECT_EQ(composer().get_newsletter_list_name(), QStringLiteral("Team"));
  EXPECT_TRUE(composer().get_newsletter_list_address().isEmpty());
  // Editing the list chip (after the address chips) opens that list's
  // page and leaves the draft a newsletter to it; an address chip edited
  // meanwhile goes back into the input as usual.
  std::vector<std::string> opened;
  handlers().set_open_list_hook([&](const std::string& id) { opened.push_back(id); });
  composer().invoke_recipient_text_edited(0, "bob@example.org,");
  composer().invoke_recipient_chip_edited(0, 1);
  composer().invoke_recipient_chip_edited(1, 0);
  EXPECT_EQ(opened, Strings{"l2"});
  EXPECT_TRUE(composer().get_newsletter_mode());
  composer().invoke_recipient_chip_edited(0, 0);
  EXPECT_EQ(composer().get_to_text(), QStringLiteral("bob@example.org"));
  ASSERT_EQ(to_chips().size(), 1u);
  EXPECT_EQ(to_chips()[0].kind, app::ui::RecipientKind::List);
  composer().invoke_recipient_text_edited(0, "");
  // Removing the list chip by its index (after the address chips).
  composer().invoke_recipient_removed(0, 0);
  EXPECT_FALSE(composer().get_newsletter_mode());
  // With no list chosen the chip index past the addresses opens nothing.
  composer().invoke_recipient_chip_edited(0, 0);
  EXPECT_EQ(opened, Strings{"l2"});
}

// A full draft opened over one written to a list starts outside the list
// mode: its To field shows its own recipients only, not the list chip of
// the draft before, and it reads the lists again.
TEST_F(ComposerNewsletter, AnotherDraftOpensWithoutTheListOfTheOneBefore) {
  composer().invoke_recipient_text_accepted(0, "vente");
  ASSERT_TRUE(composer().get_newsletter_mode());
  ASSERT_EQ(to_chips().size(), 1u);
  const auto reads = server_.hits("/v1/lists");
  auto next = app::composer::new_draft(account_.id, account_.email);
  next.to = {"ann@example.net"};
  handlers().open_composer_with_draft(next, 1, 0);
  EXPECT_FALSE(composer().get_newsletter_mode());
  ASSERT_EQ(to_chips().size(), 1u);
  EXPECT_EQ(to_chips()[0].kind, app::ui::RecipientKind::Address);
  EXPECT_FALSE(handlers().newsletter().selected().has_value());
  EXPECT_TRUE(wait_for([&] { return server_.hits("/v1/lists") == reads + 1; }));
}

// The sending domain is checked when a list is chosen; a domain that needs
// fixing opens its checks and asks before sending; confirming records the
// newsletter job and closes the composer.
// A draft whose lists cannot be read offers none: not the lists an earlier
// draft loaded.
TEST_F(ComposerNewsletter, AFailedLoadOffersNoListOfAnEarlierOne) {
  server_.route("/v1/lists", test::reply(503, {}, "{}"));
  composer().invoke_close_requested();
  ASSERT_TRUE(wait_for([&] { return !handlers().draft(); }));
  handlers().open_new_message();
  ASSERT_TRUE(wait_for([&] { return handlers().newsletter().lists().empty(); }));
  ASSERT_TRUE(core::storage::contacts_record_sent(*db_, {{std::string("Vente Directe"), "vente@example.net"}}, 1, true));
  composer().invoke_recipient_text_edited(0, "vente");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return !to_suggestions().empty(); }));
  ASSERT_EQ(to_suggestions().size(), 1u);
  EXPECT_FALSE(to_suggestions()[0].list);
  EXPECT_EQ(to_suggestions()[0].address, QStringLiteral("vente@example.net"));
}

// Emptying the To field offers the user's mailing lists at once, up to
// three and never the one already chosen; an emptied Cc field offers none.
// An answer still on its way for the text before is not shown.
TEST_F(ComposerNewsletter, AnEmptiedToFieldOffersUpToThreeLists) {
  server_.route("/v1/lists", test::reply(200, {}, R"({"lists":[
    {"id":"l1","name":"Équipe Vente","slug":"vente","counts":{"active":4}},
    {"id":"l2","name":"Team","slug":"team","counts":{"active":1}},
    {"id":"l3","name":"Tiny","slug":"tiny","counts":{"active":2}},
    {"id":"l4","name":"Voisins","slug":"voisins","counts":{"active":9}},
    {"id":"l5","name":"Club","slug":"club","counts":{"active":7}}]})"));
  composer().invoke_close_requested();
  ASSERT_TRUE(wait_for([&] { return !handlers().draft(); }));
  handlers().open_new_message();
  ASSERT_TRUE(wait_for([&] { return handlers().newsletter().lists().size() == 5; }));
  const auto shown = [&] {
    std::vector<std::string> out;
    for (const auto& r : to_suggestions()) out.push_back((r.list ? "list:" : "contact:") + r.name.toStdString());
    return out;
  };
  composer().invoke_recipient_text_edited(0, "e");
  clock_->advance(120ms);
  ASSERT_TRUE(wait_for([&] { return !to_suggestions().empty(); }));
  composer().invoke_recipient_text_edited(0, "");
  EXPECT_EQ(shown(), (std::vector<std::string>{"list:Équipe Vente", "list:Team", "list:Tiny"}));

  // Typed and emptied again before the search answers: the lists stay.
  composer().invoke_recipient_text_edited(0, "e");
  composer().invoke_recipient_text_edited(0, " ");
  EXPECT_EQ(shown(), (std::vector<std::string>{"list:Équipe Vente", "list:Team", "list:Tiny"}));
  clock_->advance(120ms);
  settle(100);
  EXPECT_EQ(shown(), (std::vector<std::string>{"list:Équipe Vente", "list:Team", "list:Tiny"}));

  composer().invoke_recipient_text_edited(1, "e");
  composer().invoke_recipient_text_edited(1, "");
  EXPECT_TRUE(rows_of<app::ui::RecipientSuggestion>(composer().get_cc_suggestions()).empty()) << "lists go in To only";

  // With a list chosen, the others are offered.
  composer().invoke_recipient_text_accepted(0, "vente");
  ASSERT_TRUE(composer().get_newsletter_mode());
  composer().invoke_recipient_text_edited(0, "x");
  composer().invoke_recipient_text_edited(0, "");
  EXPECT_EQ(shown(), (std::vector<std::string>{"list:Team", "list:Tiny", "list:Voisins"}));
}

TEST_F(ComposerNewsletter, ADomainThatNeedsFixingAsksBeforeTheNewsletterLeaves) {
  answer_checks_with(R"({"domain":"example.org","ok":false,"checks":[
    {"level":"ok","title":"SPF","detail":"pass"},{"level":"warn","title":"DKIM","detail":"weak key"},
    {"level":"fail","title":"DMARC","detail":"no record"},{"level":"?","title":"MX"}]})");
  composer().invoke_recipient_text_accepted(0, "vente");
  ASSERT_TRUE(composer().get_newsletter_mode());
  EXPECT_EQ(composer().get_newsletter_domain_check(), 1) << "the check runs";
  EXPECT_FALSE(composer().get_newsletter_list_info_pending()) << "no verdict is missing while it runs";
  ASSERT_TRUE(wait_for([&] { return composer().get_newsletter_domain_check() == 2; }));
  EXPECT_FALSE(composer().get_newsletter_list_info_pending()) << "the check gave its verdict";
  EXPECT_NE(server_.requests().back().target.find("domain=example.org"), std::string::npos);
  EXPECT_EQ(composer().get_newsletter_domain_name(), QStringLiteral("example.org"));
  EXPECT_FALSE(composer().get_newsletter_domain_ok());
  EXPECT_TRUE(composer().get_domain_checks_expanded()) << "a domain to fix shows its checks at once";
  const auto rows = check_rows();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].status, 0);
  EXPECT_EQ(rows[1].status, 1);
  EXPECT_EQ(rows[2].status, 2);
  EXPECT_EQ(rows[3].status, 2) << "an unknown level counts as failed";
  EXPECT_EQ(rows[2].label, QStringLiteral("DMARC"));
  EXPECT_EQ(rows[2].detail, QStringLiteral("no record"));

  // Not ready without a subject, nor with an attachment.
  EXPECT_FALSE(composer().get_can_send());
  composer().set_subject(QStringLiteral("Spring news"));
  composer().set_composer_body(QStringLiteral("Our spring offers."));
  composer().invoke_draft_edited();
  EXPECT_TRUE(composer().get_can_send());
  composer().invoke_send_clicked();
  EXPECT_EQ(composer().get_composer_confirmation(), app::composer::kConfirmNewsletterDomain);
  EXPECT_EQ(composer().get_dns_problem_domain(), QStringLiteral("example.org"));
  EXPECT_EQ(composer().get_dns_problems(), QStringLiteral("DMARC, MX")) << "warnings are left out";
  composer().invoke_confirmation_dismissed();
  EXPECT_EQ(composer().get_composer_confirmation(), 0);
  EXPECT_TRUE(handlers().draft()) << "dismissing keeps the draft";

  composer().invoke_send_clicked();
  composer().invoke_send_confirmed();
  ASSERT_TRUE(wait_for([&] { return !handlers().draft(); }));
  EXPECT_FALSE(composer().get_composer_window_visible());
  EXPECT_FALSE(composer().get_newsletter_mode());
  EXPECT_EQ(composer().get_notice().kind, app::ui::ComposerNoticeKind::MailingStarted);
  EXPECT_EQ(composer().get_notice().count, 42);
  auto jobs = core::storage::newsletter_jobs_recent(*db_);
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->size(), 1u);
  EXPECT_EQ((*jobs)[0].listId, "l1");
  EXPECT_EQ((*jobs)[0].listName, "Équipe Vente");
  EXPECT_EQ((*jobs)[0].subject, "Spring news");
  EXPECT_EQ((*jobs)[0].accountId, kAccount);
  auto job = core::storage::newsletter_job_get(*db_, (*jobs)[0].id);
  ASSERT_TRUE(job);
  EXPECT_NE(job->body_text.find("Our spring offers."), std::string::npos);
}

// What stops a newsletter before anything leaves, and a check answer that
// cannot be read.
TEST_F(ComposerNewsletter, ANewsletterLeavesAloneAndOnlyInClear) {
  answer_checks_with(R"({"ok":false})");
  composer().invoke_recipient_text_accepted(0, "vente");
  ASSERT_TRUE(wait_for([&] { return handlers().newsletter().generation() > 0 && !handlers().newsletter().check_pending(); }));
  EXPECT_EQ(composer().get_newsletter_domain_check(), 0) << "an answer without a domain is no result";
  EXPECT_TRUE(composer().get_newsletter_list_info_pending()) << "the panel says the domain went unchecked";
  composer().set_subject(QStringLiteral("News"));
  composer().invoke_draft_edited();

  struct Case {
    const char* name;
    std::function<void()> add, remove;
    const char* fact;
  };
  const Case cases[] = {
      {"a Cc recipient", [&] { composer().invoke_recipient_text_edited(1, "cc@example.org,"); },
       [&] { composer().invoke_recipient_removed(1, 0); }, "other recipients"},
      {"typed text in Bcc", [&] { composer().invoke_recipient_text_edited(2, "someone"); },
       [&] { composer().invoke_recipient_text_edited(2, ""); }, nullptr},
      {"an attachment",
       [&] {
         const auto file = dir_.path() / "offer.txt";
         std::ofstream(file) << "offer";
         handlers().add_attachment_paths(file.string());
         EXPECT_TRUE(composer().get_newsletter_has_attachments());
       },
       [&] { composer().invoke_attachment_removed(0); }, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.add();
    if (c.fact != nullptr) {
      EXPECT_TRUE(composer().get_newsletter_other_recipients());
    }
    EXPECT_FALSE(composer().get_can_send());
    composer().invoke_send_clicked();
    settle();
    EXPECT_TRUE(handlers().draft()) << "nothing leaves";
    EXPECT_TRUE(core::storage::newsletter_jobs_recent(*db_)->empty());
    c.remove();
    EXPECT_TRUE(composer().get_can_send()) << "ready again once it is gone";
  }

  // A reply to encrypted mail would reach every subscriber in clear.
  auto draft = *handlers().draft();
  draft.source = app::composer::DraftSource{};
  draft.source->source_encryption = 1;
  handlers().open_composer_with_draft(draft, 1, 0);
  ASSERT_TRUE(wait_for([&] { return handlers().newsletter().lists().size() == 3; }));
  composer().invoke_recipient_text_accepted(0, "vente");
  composer().set_subject(QStringLiteral("News"));
  composer().invoke_send_clicked();
  EXPECT_EQ(composer().get_composer_notice().kind, app::ui::ComposerNoticeKind::MailingFromEncrypted);
  EXPECT_TRUE(core::storage::newsletter_jobs_recent(*db_)->empty());
}

// ---- The pure rules ----

TEST(NewsletterComposeState, ListsAndChecksAreReadFromTheServiceAnswers) {
  const auto lists = app::composer::active_newsletter_lists(nlohmann::json::parse(kLists)["lists"]);
  ASSERT_EQ(lists.size(), 3u) << "an element without an id is skipped";
  EXPECT_EQ(lists[0], (MailingListEntry{"l1", "Équipe Vente", "vente", "Ventes", "news@example.org", 42}));
  EXPECT_EQ(lists[2].active, 0) << "a fractional count is no count";
  EXPECT_TRUE(app::composer::active_newsletter_lists(nlohmann::json::object()).empty());
  // One row: a number for id gives none; a count beyond the signed 64-bit
  // range, or a member of another type, reads as 0 or "".
  EXPECT_FALSE(app::composer::read_list_row(nlohmann::json{{"id", 7}, {"name", "Seven"}}));
  EXPECT_EQ(app::composer::read_list_row(nlohmann::json::parse(
                R"({"id":"l9","name":3,"counts":{"active":18446744073709551615}})")),
            (MailingListEntry{"l9", "", "", "", "", 0}));

  struct Case {
    const char* answer;
    bool read;
    std::size_t checks;
  };
  const Case cases[] = {
      {R"({"domain":"a.org","ok":true})", true, 0},
      {R"({"domain":"a.org","ok":true,"checks":"none"})", true, 0},
      {R"({"domain":"a.org","ok":false,"checks":[{"level":"warn"},7]})", true, 1},
      {R"({"ok":true})", false, 0},
      {R"({"domain":"a.org","ok":"yes"})", false, 0},
      {R"([])", false, 0},
  };
  for (const auto& c : cases) {
    const auto check = app::composer::parse_domain_check(nlohmann::json::parse(c.answer));
    EXPECT_EQ(check.has_value(), c.read) << c.answer;
    if (check) {
      EXPECT_EQ(check->checks.size(), c.checks) << c.answer;
    }
  }
}

TEST(NewsletterComposeState, SearchFoldsAccentsKeepsThreeAndSkipsTheChosenList) {
  std::vector<MailingListEntry> lists;
  for (const auto* name : {"Équipe A", "équipe B", "Equipe C", "EQUIPE D"})
    lists.push_back({std::string("id-") + name, name, "staff-news", "", "team@example.org", 1});
  auto names = [](const std::vector<MailingListEntry>& found) {
    Strings out;
    for (const auto& l : found) out.push_back(l.name);
    return out;
  };
  EXPECT_EQ(names(app::composer::search_lists(lists, std::nullopt, " equipe ")),
            (Strings{"Équipe A", "équipe B", "Equipe C"}));
  EXPECT_EQ(names(app::composer::search_lists(lists, std::string("id-équipe B"), "EQUIPE")),
            (Strings{"Équipe A", "Equipe C", "EQUIPE D"}));
  EXPECT_EQ(names(app::composer::search_lists(lists, std::nullopt, "staff-news")).size(), 3u)
      << "the slug is searched too";
  EXPECT_EQ(names(app::composer::search_lists(lists, std::nullopt, "a staff")), (Strings{"Équipe A"}))
      << "name and slug are joined by one blank";
  EXPECT_TRUE(app::composer::search_lists(lists, std::nullopt, "team@example").empty())
      << "the sender address is not searched";
  EXPECT_TRUE(app::composer::search_lists(lists, std::nullopt, "sales").empty());
}

TEST(NewsletterComposeState, LateAnswersAreDropped) {
  app::composer::NewsletterComposeState state;
  const auto load = state.next_request();
  state.select_mailing_list({"l1", "One", "", "", "", 1});
  const auto check = state.begin_check();
  ASSERT_TRUE(check);
  EXPECT_TRUE(state.check_pending());
  EXPECT_FALSE(state.set_mailing_lists({{"l9", "Late", "", "", "", 0}}, load))
      << "a check started since makes it stale";
  EXPECT_TRUE(state.lists().empty());

  state.reset_newsletter_compose();
  EXPECT_FALSE(state.apply_list_check(app::composer::DomainCheck{"a.org", true, {}}, *check));
  EXPECT_FALSE(state.check());
  EXPECT_FALSE(state.begin_check()) << "no list, no check";
  EXPECT_FALSE(state.check_pending());

  state.select_mailing_list({"l1", "One", "", "", "", 1});
  const auto again = state.begin_check();
  EXPECT_TRUE(state.apply_list_check(std::nullopt, *again));
  EXPECT_FALSE(state.check_pending());
  state.select_mailing_list({"l2", "Two", "", "", "", 1});
  EXPECT_FALSE(state.check()) << "another list drops the previous check";
}

// Leaving newsletter mode keeps the lists and never hands a new request the
// stamp of an answer still on its way.
TEST(NewsletterComposeState, AResetNeverReusesAStampInFlight) {
  app::composer::NewsletterComposeState state;
  ASSERT_TRUE(state.set_mailing_lists({{"l1", "One", "", "", "", 1}}, state.generation()));
  state.select_mailing_list({"l1", "One", "", "", "", 1});
  const auto late = state.begin_check();
  ASSERT_TRUE(late);
  state.reset_newsletter_compose();
  EXPECT_EQ(state.lists().size(), 1u) << "the loaded lists stay";
  EXPECT_FALSE(state.selected());
  state.select_mailing_list({"l2", "Two", "", "", "", 1});
  const auto current = state.begin_check();
  ASSERT_TRUE(current);
  EXPECT_NE(*current, *late);
  EXPECT_FALSE(state.apply_list_check(app::composer::DomainCheck{"one.example", true, {}}, *late))
      << "the first list's answer is not taken for the second's";
  EXPECT_TRUE(state.check_pending());
  EXPECT_TRUE(state.apply_list_check(app::composer::DomainCheck{"two.example", false, {}}, *current));
  EXPECT_EQ(state.check()->domain, "two.example");
}

TEST(NewsletterComposeState, ProblemsNameOnlyFailedChecks) {
  const app::composer::DomainCheck check{"a.org", false, {{0, "SPF", ""}, {1, "DKIM", ""}, {2, "DMARC", ""}, {2, "MX", ""}}};
  EXPECT_EQ(app::composer::domain_problems(check), "DMARC, MX");
  auto draft = app::composer::new_draft("acc", "me@example.org");
  EXPECT_FALSE(app::composer::newsletter_ready(draft)) << "no subject";
  draft.subject = "News";
  EXPECT_TRUE(app::composer::newsletter_ready(draft));
  draft.attachments.push_back({"a.pdf", "application/pdf", "/tmp/a.pdf", 3});
  EXPECT_FALSE(app::composer::newsletter_ready(draft));
}

}  // namespace
}  // namespace kelv::test::composer
