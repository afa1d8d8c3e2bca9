// The reply written in place under the open message, over the composer's
// real handlers and a real store (the account's server is unreachable, so
// drafts stay on the device): opening, the body kept as typed text plus the
// quote, reply all, quick replies, leaving with the text kept, the full
// editor, deleting, and following the reader to another message.
#include "inline_reply_fixture.h"

#include <functional>
#include <future>

#include "app/helpers/trim.h"
#include "core/commands/messages/draft_check.h"

#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "core/mail/imap/detail.h"
#include "core/storage/cache/messages.h"
#include "core/storage/features/reply_drafts.h"
#include "core/storage/features/signatures.h"
#include "core/state/app_state.h"
#include "shim/clock.h"
#include "support/event_recorder.h"

namespace kelv::test::reply {
namespace {


class InlineReplyHandlers : public InlineReplyTest {
 protected:
  void SetUp() override {
    InlineReplyTest::SetUp();
    if (HasFatalFailure()) return;
    show(bobs_message(account_.email), account_.email);
  }

  std::string body() const { return const_cast<InlineReplyHandlers*>(this)->composer().get_composer_body().toStdString(); }
  std::string quote() const { return handlers_->draft() ? handlers_->draft()->inline_quote : std::string(); }

  // Bob's message, encrypted with OpenPGP, answered in place with `typed`.
  bool reply_in_place_to_encrypted(const char* typed) {
    auto m = bobs_message(account_.email);
    m.security.encryption = core::records::Encryption{};
    m.security.encryption->scheme = core::records::Scheme::Openpgp;
    show(m, account_.email);
    if (!open_in_place()) return false;
    composer().invoke_inline_reply_edited(QString::fromUtf8(typed));
    return true;
  }

  bool saved_reply_holds(const std::string& text) {
    const auto saved = core::storage::reply_draft_get(*db_, kAccount, "juin-1@example.org");
    return saved && saved->body.starts_with(text);
  }
};

TEST_F(InlineReplyHandlers, OpensUnderTheMessageWithTheQuoteKeptBelowTheText) {
  core::records::Signature signature{"s1", kAccount, "work", "Alice", true, 1};
  ASSERT_TRUE(core::storage::signature_save(*db_, signature));
  ASSERT_FALSE(composer().get_scroll_to_reply());
  ASSERT_TRUE(open_in_place());
  EXPECT_FALSE(composer().get_composer_window_visible()) << "the reply stays under the message";
  EXPECT_TRUE(composer().get_scroll_to_reply()) << "the reader is asked to show the reply under the conversation";
  EXPECT_EQ(composer().get_inline_recipients_text(), "bob@example.org");
  EXPECT_EQ(composer().get_reply_to_name(), "Bob Durand");
  EXPECT_TRUE(composer().get_reply_all_offered());
  EXPECT_FALSE(composer().get_reply_all());
  EXPECT_EQ(composer().get_subject(), "Re: Rapport de juin");
  EXPECT_EQ(composer().get_inline_reply_text(), "");
  EXPECT_TRUE(quote().starts_with("\n\nOn ")) << quote();
  EXPECT_NE(quote().find("> Le rapport est en pi\u00e8ce jointe.\n> Bob"), std::string::npos) << quote();
  EXPECT_EQ(body(), quote());
  EXPECT_TRUE(composer().get_quick_replies_visible());
  EXPECT_EQ(quick_replies().size(), 3u);
  EXPECT_EQ(quick_replies().front(), "Got it, thanks.");
  EXPECT_TRUE(wait_for([&] { return composer().get_focus_target() == app::ui::FocusTarget::InlineReply; }));
  settle(100);
  EXPECT_EQ(composer().get_signature_text(), "") << "a reply goes without the signature";

  composer().invoke_inline_reply_edited(QStringLiteral("Merci Bob."));
  EXPECT_EQ(body(), "Merci Bob." + quote());
  EXPECT_FALSE(composer().get_quick_replies_visible());
  composer().invoke_inline_reply_edited(QStringLiteral("  "));
  EXPECT_TRUE(composer().get_quick_replies_visible()) << "white space only counts as nothing typed";
}

// Loading a draft says at once whether quick replies are offered, also
// when the body it shows is the one shown before.
// The delivery-report request is offered on a reply as on a new message,
// exactly when the sending account's server announces it: in place, and
// still once the reply moves to the composer window.
TEST_F(InlineReplyHandlers, AReplyOffersTheDeliveryReportWhereTheServerAnnouncesIt) {
  for (const bool offered : {true, false}) {
    SCOPED_TRACE(offered);
    int asked = 0;
    dsn_supported_ = [offered, &asked](std::string) -> boost::asio::awaitable<core::Result<bool>> {
      ++asked;
      co_return offered;
    };
    inline_.reset();
    use_account(account_);
    make_inline();
    ASSERT_TRUE(open_in_place());
    ASSERT_TRUE(wait_for([&] { return asked > 0; }, offered ? 10000 : 1000)) << "the server's offer asked for the reply";
    EXPECT_EQ(wait_for([&] { return composer().get_identity_option(); }, offered ? 10000 : 300), offered);
    EXPECT_EQ(handlers().draft()->dsn_available, offered);
    composer().invoke_open_full_editor();
    EXPECT_TRUE(composer().get_composer_window_visible());
    EXPECT_EQ(composer().get_identity_option(), offered);
  }
}

TEST_F(InlineReplyHandlers, LoadingADraftSettlesTheOfferOfQuickReplies) {
  composer().set_quick_replies_visible(true);
  handlers().open_new_message();
  ASSERT_TRUE(handlers().draft());
  EXPECT_FALSE(composer().get_quick_replies_visible()) << "a new message answers nobody";
}

// A reply in place whose send is undone comes back as a draft of the
// composer window, whole: the reader may show another message by then.
TEST_F(InlineReplyHandlers, AnUndoneReplyInPlaceComesBackInTheComposerWindow) {
  shim::ScopedManualClock clock;
  ASSERT_TRUE(open_in_place());
  composer().invoke_inline_reply_edited(QStringLiteral("Merci Bob."));
  composer().invoke_send_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().send_pending(); }));
  EXPECT_FALSE(composer().get_inline_reply_mode());
  composer().invoke_undo_send_clicked();
  ASSERT_TRUE(handlers().draft());
  EXPECT_FALSE(handlers().draft()->inline_reply);
  EXPECT_FALSE(composer().get_inline_reply_mode());
  EXPECT_TRUE(composer().get_composer_window_visible());
  EXPECT_EQ(handlers().draft()->body, "Merci Bob." + quote());
  EXPECT_EQ(body(), handlers().draft()->body) << "the window shows the whole body";
}

TEST_F(InlineReplyHandlers, ReplyAllSwitchesTheRecipientsBothWays) {
  ASSERT_TRUE(open_in_place());
  composer().invoke_toggle_reply_all();
  EXPECT_TRUE(composer().get_reply_all());
  EXPECT_EQ(composer().get_inline_recipients_text(), "bob@example.org, carol@example.org");
  const auto texts = [](app::ui::RowModelBase* model) {
    std::vector<std::string> out;
    for (const auto& row : static_cast<app::ui::RowModel<app::ui::TextLine>*>(model)->rows()) out.push_back(row.text.toStdString());
    return out;
  };
  EXPECT_EQ(texts(composer().get_inline_recipient_addresses()),
            (std::vector<std::string>{"bob@example.org", "carol@example.org"}));
  EXPECT_EQ(texts(composer().get_inline_recipient_names()).size(), 2u);
  EXPECT_EQ(handlers().draft()->to, (std::vector<std::string>{"bob@example.org", "carol@example.org"}));
  composer().invoke_toggle_reply_all();
  EXPECT_FALSE(composer().get_reply_all());
  EXPECT_EQ(composer().get_inline_recipients_text(), "bob@example.org");

  EXPECT_FALSE(composer().get_recipients_edited());

  // Recipients added or removed in the To field show in the reply's line;
  // once they are neither set, the switch is withdrawn and keeps them.
  composer().invoke_recipient_text_edited(0, QStringLiteral("dan@example.org,"));
  EXPECT_EQ(composer().get_inline_recipients_text(), "bob@example.org, dan@example.org");
  EXPECT_TRUE(composer().get_recipients_edited());
  composer().invoke_toggle_reply_all();
  EXPECT_EQ(handlers().draft()->to, (std::vector<std::string>{"bob@example.org", "dan@example.org"}));
  EXPECT_FALSE(composer().get_reply_all());
  composer().invoke_recipient_removed(0, 1);
  EXPECT_FALSE(composer().get_recipients_edited()) << "back to the sender alone";
  composer().invoke_recipient_removed(0, 0);
  EXPECT_EQ(composer().get_inline_recipients_text(), "");
}

TEST_F(InlineReplyHandlers, AMessageWithOneRecipientOffersNoReplyAll) {
  auto m = bobs_message(account_.email);
  m.cc.clear();
  show(m, account_.email);
  ASSERT_TRUE(open_in_place());
  EXPECT_FALSE(composer().get_reply_all_offered());
}

// A reply in place to an encrypted message: once its quote is removed it
// stays out of the body, whatever is typed next, and the text typed before
// is kept as it was.
TEST_F(InlineReplyHandlers, ARemovedQuoteOfAnEncryptedMessageStaysOut) {
  ASSERT_TRUE(reply_in_place_to_encrypted("Merci."));
  ASSERT_NE(body().find("> Le rapport"), std::string::npos) << body();
  EXPECT_TRUE(composer().get_reply_quotes_encrypted());

  composer().invoke_remove_quote_clicked();
  EXPECT_TRUE(composer().get_quote_removed());
  EXPECT_FALSE(composer().get_reply_quotes_encrypted());
  EXPECT_EQ(composer().get_inline_reply_text(), QStringLiteral("Merci."));
  for (const char* typed : {"Merci.", "Merci Bob."}) {
    SCOPED_TRACE(typed);
    composer().invoke_inline_reply_edited(QString::fromUtf8(typed));
    EXPECT_TRUE(body().starts_with(typed)) << body();
    EXPECT_EQ(body().find("Le rapport"), std::string::npos) << body();
    EXPECT_EQ(handlers().draft()->body, body());
  }
}

// Removing the quote in place makes the whole remaining body the reply's
// text: nothing is kept beside it, and what is left counts as written.
TEST_F(InlineReplyHandlers, ARemovedQuoteLeavesTheWholeRestAsTheReplysText) {
  ASSERT_TRUE(reply_in_place_to_encrypted("Merci."));
  composer().set_composer_body(composer().get_composer_body() + QStringLiteral("\nP.S. Je passe demain."));
  composer().invoke_remove_quote_clicked();
  ASSERT_TRUE(composer().get_quote_removed()) << body();
  const auto rest = body();
  EXPECT_EQ(rest.find("Le rapport"), std::string::npos) << rest;
  EXPECT_NE(rest.find("P.S. Je passe demain."), std::string::npos) << rest;
  EXPECT_EQ(composer().get_inline_reply_text().toStdString(), rest);
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(handlers().draft()->inline_quote, "");
  EXPECT_EQ(handlers().draft()->initial_body, "");
}

TEST_F(InlineReplyHandlers, AQuickReplyReplacesTheTypedText) {
  ASSERT_TRUE(open_in_place());
  composer().invoke_inline_reply_edited(QStringLiteral("brouillon"));
  composer().invoke_quick_reply_chosen(1);
  const std::string chosen = "Got it, I'll take a look and get back to you.";
  EXPECT_EQ(composer().get_inline_reply_text().toStdString(), chosen);
  EXPECT_EQ(body(), chosen + quote());
  EXPECT_TRUE(wait_for([&] {
    return composer().get_focus_target() == app::ui::FocusTarget::InlineReply && composer().get_focus_target_index() == static_cast<int>(chosen.size());
  }));
  composer().invoke_quick_reply_chosen(3);  // out of range: nothing
  EXPECT_EQ(composer().get_inline_reply_text().toStdString(), chosen);
}

TEST_F(InlineReplyHandlers, AQuickReplyChosenFirstOpensTheReplyWithIt) {
  composer().invoke_quick_reply_chosen(2);
  ASSERT_TRUE(wait_for([&] { return composer().get_inline_reply_mode() && handlers().draft(); }));
  EXPECT_EQ(composer().get_inline_reply_text(), "Read, thanks!");
  EXPECT_EQ(body(), "Read, thanks!" + quote());
}

TEST_F(InlineReplyHandlers, AQuickReplyGoesInFrontOfTheComposerBody) {
  app::common::set_quick_reply_texts(std::vector<std::string>{"Bonjour"});
  inline_reply().refresh_quick_reply_list();
  handlers().open_reply(*shown_, false);
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
  EXPECT_TRUE(wait_for([&] { return composer().get_quick_replies_visible(); }))
      << "an untouched reply offers them in the window too";
  composer().set_composer_body(QStringLiteral("Salut"));
  composer().invoke_quick_reply_chosen(0);
  EXPECT_EQ(body(), "BonjourSalut");
  EXPECT_TRUE(wait_for([&] { return composer().get_focus_target() == app::ui::FocusTarget::Body && composer().get_focus_target_index() == 7; }));
}

// In the window the quick replies stay offered while the body is the one
// the reply opened with, and again once the user has emptied it; each
// change of the body decides it anew.
TEST_F(InlineReplyHandlers, TheWindowOffersQuickRepliesForAnUntouchedOrEmptiedBody) {
  handlers().open_reply(*shown_, false);
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
  const QString generated = composer().get_composer_body();
  struct Case {
    const char* what;
    QString body;
    bool offered;
  } cases[] = {
      {"the body it opened with", generated, true},
      {"one character typed after it", generated + QStringLiteral("x"), false},
      {"a written line", QStringLiteral("Salut"), false},
      {"emptied", QString(), true},
      {"only white space left", QStringLiteral(" \n\t "), true},
      {"the quote alone, without its first lines", generated.trimmed(), false},
  };
  for (const auto& c : cases) {
    composer().set_composer_body(c.body);
    EXPECT_EQ(composer().get_quick_replies_visible(), c.offered) << c.what;
  }
}

// The quick replies name whom the reply goes to, not who wrote: a
// Reply-To elsewhere is named, two addresses both, more the first and how
// many others; a reply back to the author names him.
// Each keystroke in the reply refreshes the quick replies: the same texts
// leave their model alone (the view keeps its rows), while whether they
// are offered follows what is written.
TEST_F(InlineReplyHandlers, TypingMovesOnlyTheOfferOfQuickRepliesNotTheirModel) {
  ASSERT_TRUE(open_in_place());
  auto* model = composer().get_quick_replies();
  ASSERT_NE(model, nullptr);
  int resets = 0;
  QObject::connect(model, &QAbstractItemModel::modelReset, [&] { ++resets; });
  const struct {
    const char* typed;
    bool offered;
  } cases[] = {{"V", false}, {"Vu", false}, {"", true}, {" \n ", true}, {"Vu, merci", false}};
  for (const auto& c : cases) {
    composer().invoke_inline_reply_edited(QString::fromUtf8(c.typed));
    EXPECT_EQ(composer().get_quick_replies_visible(), c.offered) << c.typed;
  }
  EXPECT_EQ(resets, 0);
  // Another list is taken up by the next refresh.
  app::common::set_quick_reply_texts(std::vector<std::string>{"Merci"});
  composer().invoke_inline_reply_edited(QString());
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(quick_replies(), std::vector<std::string>{"Merci"});
  EXPECT_TRUE(composer().get_quick_replies_visible());
  // A list saved in the settings reaches the reply without a keystroke.
  app::common::set_quick_reply_texts(std::vector<std::string>{"Vu.", "Merci !"});
  EXPECT_TRUE(wait_for([&] { return quick_replies() == std::vector<std::string>{"Vu.", "Merci !"}; }));
  EXPECT_EQ(resets, 2);
}

// The reader's menu offers quick replies while the preferences keep some:
// the flag follows a list saved in the settings without a keystroke, and
// is written only when it changes.
TEST_F(InlineReplyHandlers, TheOfferOfQuickRepliesFollowsThePreferences) {
  app::common::set_quick_reply_texts(std::nullopt);
  ASSERT_TRUE(wait_for([&] { return composer().get_pref_flag(); })) << "the language's defaults";
  settle();
  int changes = 0;
  QObject::connect(&composer(), &app::ui::Composer::pref_flagChanged, [&] { ++changes; });
  const struct {
    const char* what;
    std::optional<std::vector<std::string>> texts;
    bool offered;
    int changes;
  } cases[] = {
      {"another list", std::vector<std::string>{"Merci"}, true, 0},
      {"an emptied list", std::vector<std::string>{}, false, 1},
      {"blank texts only", std::vector<std::string>{" ", "\n"}, false, 1},
      {"the defaults again", std::nullopt, true, 2},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    app::common::set_quick_reply_texts(k.texts);
    EXPECT_TRUE(wait_for([&] { return composer().get_pref_flag() == k.offered; }));
    settle();
    EXPECT_EQ(changes, k.changes);
  }
}

// The reply saved earlier for a message is looked up once the database is
// open: a reply opened during start-up takes it up instead of starting
// empty. Only a draft saved under exactly the message's key, in the same
// account, is taken.
TEST_F(InlineReplyHandlers, TheSavedReplyLookupWaitsForTheDatabaseAndMatchesItsKeyExactly) {
  const auto saved = [&](const std::string& key, const std::string& body, std::int64_t at) {
    core::records::ReplyDraft d;
    d.key = key;
    d.messageId = "reply-" + key;
    d.to = {"bob@example.org"};
    d.body = body;
    d.updatedAt = at;
    ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, d));
  };
  saved("juin-1@example.org", "Vu.", 10);
  saved("juillet-2@example.org", "Plus tard.", 20);
  auto starting = shim::AppHandle::create(std::make_shared<test::EventRecorder>());
  starting.manage(std::make_shared<core::state::AppState>(dir_.path()));
  auto found = std::async(std::launch::async, [&] {
    return app::reply::find_inline_reply_draft_task(starting, kAccount, "juin-1@example.org");
  });
  EXPECT_EQ(found.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout)
      << "answered before the database was open";
  ASSERT_TRUE(core::state::app_state(starting).db->publish(db_));
  const auto draft = found.get();
  ASSERT_TRUE(draft);
  EXPECT_EQ(draft->body, "Vu.");

  const struct {
    const char* account;
    const char* key;
    std::optional<std::string> body;
  } cases[] = {
      {kAccount, "juillet-2@example.org", "Plus tard."},
      {kAccount, "JUIN-1@example.org", std::nullopt},
      {kAccount, "juin-1@example.org ", std::nullopt},
      {kAccount, "", std::nullopt},
      {"other", "juin-1@example.org", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto d = app::reply::find_inline_reply_draft_task(starting, c.account, c.key);
    EXPECT_EQ(d ? std::optional<std::string>(d->body) : std::nullopt, c.body) << c.account << " " << c.key;
  }
}

TEST_F(InlineReplyHandlers, TheQuickRepliesNameWhomTheReplyGoesTo) {
  using core::records::EmailAddress;
  auto& reader = engine_.globals().reader();
  auto& composer_global = composer();
  reader.set_quick_reply_list(new app::ui::RowModel<app::ui::QuickReply>());
  struct Case {
    const char* what;
    std::vector<EmailAddress> reply_to;
    bool without_author;
    const char* label;
  };
  const std::vector<Case> cases = {
      {"back to the author", {}, false, "Bob Durand"},
      {"the author's address in another case", {EmailAddress{std::nullopt, "BOB@example.org"}}, false, "Bob Durand"},
      {"a list", {EmailAddress{std::string("Team"), "team@example.org"}}, false, "team@example.org"},
      {"two", {EmailAddress{std::nullopt, "ann@example.org"}, EmailAddress{std::nullopt, "joe@example.org"}}, false,
       "ann@example.org, joe@example.org"},
      {"three",
       {EmailAddress{std::nullopt, "ann@example.org"}, EmailAddress{std::nullopt, "joe@example.org"},
        EmailAddress{std::nullopt, "kim@example.org"}},
       false,
       "ann@example.org +2"},
      {"no author, a Reply-To", {EmailAddress{std::nullopt, "team@example.org"}}, true, "team@example.org"},
      {"no author at all", {}, true, ""},
  };
  for (const auto& c : cases) {
    auto m = bobs_message(account_.email);
    m.meta.replyTo = c.reply_to;
    if (c.without_author) m.from.reset();
    show(m, account_.email);
    reader.invoke_prepare_quick_replies();
    EXPECT_EQ(reader.get_reply_to_name().toStdString(), c.label) << c.what;
  }
  // The reply in place names the same people.
  auto listed = bobs_message(account_.email);
  listed.meta.replyTo = {EmailAddress{std::nullopt, "team@example.org"}};
  show(listed, account_.email);
  ASSERT_TRUE(open_in_place());
  EXPECT_EQ(composer_global.get_reply_to_name().toStdString(), "team@example.org");
}

// The reader's quick replies menu is filled for the message shown: the
// sender's name, reply all only when it reaches more people, the texts; a
// text chosen there opens the reply in place with it.
TEST_F(InlineReplyHandlers, TheQuickRepliesMenuIsFilledForTheShownMessage) {
  auto& reader = engine_.globals().reader();
  reader.set_quick_reply_list(new app::ui::RowModel<app::ui::QuickReply>());
  auto* list = static_cast<app::ui::RowModel<app::ui::QuickReply>*>(reader.get_quick_reply_list());
  auto texts = [&] {
    std::vector<std::string> out;
    for (const auto& r : list->rows()) out.push_back(r.text.toStdString());
    return out;
  };
  reader.invoke_prepare_quick_replies();
  EXPECT_EQ(reader.get_reply_to_name(), "Bob Durand");
  EXPECT_EQ(reader.get_reply_all_count(), 2) << "Bob and Carol";
  EXPECT_EQ(texts(), (std::vector<std::string>{"Got it, thanks.", "Got it, I'll take a look and get back to you.",
                                               "Read, thanks!"}));

  auto alone = bobs_message(account_.email);
  alone.cc.clear();
  alone.from = core::records::EmailAddress{std::nullopt, "bob@example.org"};
  show(alone, account_.email);
  reader.invoke_prepare_quick_replies();
  EXPECT_EQ(reader.get_reply_to_name(), "bob@example.org") << "the address when there is no name";
  EXPECT_EQ(reader.get_reply_all_count(), 0) << "reply all would reach nobody more";
  // A message with nobody to answer offers no answers.
  auto nobody = bobs_message(account_.email);
  nobody.from.reset();
  nobody.meta.replyTo.clear();
  nobody.cc.clear();
  show(nobody, account_.email);
  reader.invoke_prepare_quick_replies();
  EXPECT_EQ(reader.get_reply_to_name(), "");
  EXPECT_TRUE(texts().empty());
  show(bobs_message(account_.email), account_.email);

  // The list changes after the menu was filled: the text the menu showed
  // is the one that goes in.
  app::common::set_quick_reply_texts(std::vector<std::string>{"Merci !", "Vu."});
  reader.invoke_prepare_quick_replies();
  app::common::set_quick_reply_texts(std::vector<std::string>{"Vu.", "Merci !"});
  reader.invoke_quick_reply_chosen(5);  // out of range: nothing
  reader.invoke_quick_reply_chosen(-1);
  settle(50);
  EXPECT_FALSE(composer().get_inline_reply_mode());
  reader.invoke_quick_reply_chosen(1);
  ASSERT_TRUE(wait_for([&] { return composer().get_inline_reply_mode() && handlers().draft(); }));
  EXPECT_TRUE(wait_for([&] { return composer().get_inline_reply_text() == "Vu."; }));
  EXPECT_EQ(body(), "Vu." + quote());
}

TEST_F(InlineReplyHandlers, EscapeKeepsTheTextForTheNextReplyToTheMessage) {
  ASSERT_TRUE(open_in_place());
  composer().invoke_toggle_reply_all();
  composer().invoke_inline_reply_edited(QStringLiteral("Je regarde ce soir."));
  composer().invoke_escape_pressed();
  EXPECT_FALSE(composer().get_inline_reply_mode());
  EXPECT_FALSE(handlers().draft());
  ASSERT_TRUE(wait_for([&] { return saved_reply_holds("Je regarde ce soir."); }));

  ASSERT_TRUE(open_in_place());
  EXPECT_EQ(composer().get_inline_reply_text(), "Je regarde ce soir.");
  EXPECT_EQ(body(), "Je regarde ce soir." + quote());
  EXPECT_TRUE(composer().get_reply_all()) << "the restored To list is the reply-all one";
  EXPECT_EQ(composer().get_inline_recipients_text(), "bob@example.org, carol@example.org");
}

TEST_F(InlineReplyHandlers, EscapeOnAnUntouchedReplyLeavesNothingBehind) {
  ASSERT_TRUE(open_in_place());
  composer().invoke_escape_pressed();
  EXPECT_FALSE(composer().get_inline_reply_mode());
  settle(300);
  EXPECT_FALSE(core::storage::reply_draft_get(*db_, kAccount, "juin-1@example.org"));
}

// A reply kept once and then taken back to the text it opened with holds
// nothing of the user's any more: its kept copy is given up (the store
// removes it once the server's copy is gone, which this unreachable
// server cannot confirm), instead of being saved again as an empty reply.
TEST_F(InlineReplyHandlers, AReplyTakenBackToItsGeneratedTextGivesUpItsKeptCopy) {
  ASSERT_TRUE(open_in_place());
  composer().invoke_inline_reply_edited(QStringLiteral("Merci Bob."));
  ASSERT_TRUE(wait_for([&] { return saved_reply_holds("Merci Bob."); }));
  ASSERT_TRUE(handlers().draft() && handlers().draft()->saved_copy);
  composer().invoke_inline_reply_edited(QStringLiteral(" "));
  EXPECT_TRUE(wait_for([&] { return handlers().draft() && !handlers().draft()->saved_copy; }));
  EXPECT_TRUE(saved_reply_holds("Merci Bob.")) << "saved again with nothing written";
}

TEST_F(InlineReplyHandlers, TheFullEditorTakesTheDraftAsItIs) {
  ASSERT_TRUE(open_in_place());
  composer().invoke_inline_reply_edited(QStringLiteral("D'accord."));
  composer().invoke_open_full_editor();
  EXPECT_FALSE(composer().get_inline_reply_mode());
  EXPECT_TRUE(composer().get_composer_window_visible());
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(body(), "D'accord." + quote());
  EXPECT_TRUE(wait_for([&] { return composer().get_focus_target() == app::ui::FocusTarget::Body && composer().get_focus_target_index() == 9; }));
}

// The note over the reply's editor is the loaded draft's own: one left by
// an earlier reply goes, whether a new reply opens or a kept one is taken
// up again.
TEST_F(InlineReplyHandlers, AReplyOpensWithTheNoteOfItsOwnDraftOnly) {
  const auto stale = QStringLiteral("Note d'une autre r\u00e9ponse.");
  composer().set_inline_reply_note(stale);
  ASSERT_TRUE(open_in_place());
  EXPECT_EQ(composer().get_inline_reply_note(), "") << "a new reply";
  composer().invoke_inline_reply_edited(QStringLiteral("Je regarde."));
  composer().invoke_escape_pressed();
  ASSERT_TRUE(wait_for([&] { return saved_reply_holds("Je regarde."); }));

  composer().set_inline_reply_note(stale);
  ASSERT_TRUE(open_in_place());
  EXPECT_EQ(composer().get_inline_reply_text(), "Je regarde.") << "the kept reply is taken up";
  EXPECT_EQ(composer().get_inline_reply_note(), "") << "a kept reply";
}

TEST_F(InlineReplyHandlers, DeletingClosesTheReplyAndOffersNothingToResume) {
  ASSERT_TRUE(open_in_place());
  composer().invoke_inline_reply_edited(QStringLiteral("Non."));
  composer().invoke_delete_draft_requested();
  EXPECT_FALSE(composer().get_inline_reply_mode());
  EXPECT_FALSE(handlers().draft());
  EXPECT_EQ(composer().get_inline_reply_text(), "");
  EXPECT_FALSE(engine_.globals().reader().get_has_reply_draft());
}

TEST_F(InlineReplyHandlers, ReplyingAgainOnlyFocusesTheOpenReply) {
  ASSERT_TRUE(open_in_place());
  composer().invoke_inline_reply_edited(QStringLiteral("Oui"));
  ASSERT_TRUE(wait_for([&] { return composer().get_focus_target() == app::ui::FocusTarget::InlineReply; }));
  const int serial = composer().get_focus_request_serial();
  inline_reply().inline_reply_key();
  EXPECT_TRUE(wait_for([&] { return composer().get_focus_request_serial() > serial; }));
  EXPECT_EQ(composer().get_focus_target(), app::ui::FocusTarget::InlineReply);
  EXPECT_EQ(composer().get_focus_target_index(), 3);
  EXPECT_EQ(composer().get_inline_reply_text(), "Oui");

  // A new message asked for meanwhile (the "c" key, the tray's write
  // entry): the open reply keeps the focus, no window opens.
  const int before = composer().get_focus_request_serial();
  handlers().open_new_message();
  EXPECT_TRUE(wait_for([&] { return composer().get_focus_request_serial() > before; }));
  EXPECT_EQ(composer().get_focus_target(), app::ui::FocusTarget::InlineReply);
  EXPECT_FALSE(composer().get_composer_window_visible());
  EXPECT_TRUE(composer().get_inline_reply_mode());
}

TEST_F(InlineReplyHandlers, FollowsTheReaderToAnotherMessage) {
  inline_reply().sync_composer_with_open_message();
  EXPECT_TRUE(composer().get_reply_target_known());
  EXPECT_EQ(composer().get_inline_quote(), "Bob Durand") << "the prompt's name";
  ASSERT_TRUE(open_in_place());
  composer().invoke_inline_reply_edited(QStringLiteral("\u00c0 suivre"));

  auto other = bobs_message(account_.email);
  other.uid = 8;
  other.messageId = "<autre@example.org>";
  other.from = core::records::EmailAddress{std::nullopt, "dan@example.org"};
  show(other, account_.email);
  inline_reply().sync_composer_with_open_message();
  EXPECT_FALSE(composer().get_inline_reply_mode()) << "the reply belonged to the other message";
  EXPECT_EQ(composer().get_inline_quote(), "dan@example.org");
  EXPECT_TRUE(wait_for([&] { return saved_reply_holds("\u00c0 suivre"); }));

  shown_.reset();
  inline_reply().sync_composer_with_open_message();
  EXPECT_FALSE(composer().get_reply_target_known());
}

TEST_F(InlineReplyHandlers, AKeptReplyIsOfferedUnderItsMessageUntilDiscarded) {
  auto& reader = engine_.globals().reader();
  inline_reply().sync_composer_with_open_message();
  settle(100);
  EXPECT_FALSE(reader.get_has_reply_draft());
  ASSERT_TRUE(open_in_place());
  composer().invoke_inline_reply_edited(QStringLiteral("\nJe regarde ce soir.\nAlice"));
  composer().invoke_escape_pressed();
  EXPECT_TRUE(reader.get_has_reply_draft());
  EXPECT_EQ(reader.get_reply_draft_excerpt(), "Je regarde ce soir.") << "the first line written";
  ASSERT_TRUE(wait_for([&] { return saved_reply_holds("\nJe regarde"); }));

  auto other = bobs_message(account_.email);
  other.uid = 8;
  other.messageId = "<autre@example.org>";
  show(other, account_.email);
  inline_reply().sync_composer_with_open_message();
  settle(100);
  EXPECT_FALSE(reader.get_has_reply_draft());

  show(bobs_message(account_.email), account_.email);
  inline_reply().sync_composer_with_open_message();
  ASSERT_TRUE(wait_for([&] { return reader.get_has_reply_draft(); })) << "found again in the store";
  EXPECT_EQ(reader.get_reply_draft_excerpt(), "Je regarde ce soir.");
  ASSERT_TRUE(open_in_place());
  EXPECT_FALSE(reader.get_has_reply_draft()) << "resumed: it is the open reply now";
  composer().invoke_escape_pressed();
  EXPECT_TRUE(reader.get_has_reply_draft());
  reader.invoke_discard_reply_draft_clicked();
  EXPECT_FALSE(reader.get_has_reply_draft());
}

// The reader's bar offers Resume while a reply to the open message is in
// progress: written under it, or kept for it. Resume gives the reply being
// written the focus, and takes a kept one up again in place.
TEST_F(InlineReplyHandlers, AReplyInProgressTurnsTheBarToResume) {
  auto& reader = engine_.globals().reader();
  inline_reply().sync_composer_with_open_message();
  settle(100);
  EXPECT_FALSE(composer().get_has_reply_draft());
  ASSERT_TRUE(open_in_place());
  EXPECT_TRUE(composer().get_has_reply_draft()) << "written under the message";
  composer().invoke_inline_reply_edited(QStringLiteral("Je regarde ce soir."));
  const int focus = composer().get_focus_request_serial();
  composer().invoke_resume_draft_clicked();
  EXPECT_TRUE(wait_for([&] { return composer().get_focus_request_serial() != focus; })) << "the editor takes the focus";
  EXPECT_EQ(composer().get_inline_reply_text(), QStringLiteral("Je regarde ce soir."));

  composer().invoke_escape_pressed();
  ASSERT_FALSE(handlers().draft());
  EXPECT_TRUE(reader.get_has_reply_draft());
  inline_reply().sync_composer_with_open_message();
  EXPECT_TRUE(composer().get_has_reply_draft()) << "kept for the message";
  ASSERT_TRUE(wait_for([&] { return saved_reply_holds("Je regarde"); }));
  composer().invoke_resume_draft_clicked();
  ASSERT_TRUE(wait_for([&] { return composer().get_inline_reply_mode() && handlers().draft(); }));
  EXPECT_EQ(composer().get_inline_reply_text(), QStringLiteral("Je regarde ce soir."));
  EXPECT_TRUE(composer().get_has_reply_draft());

  // Another message shown while the reply is written: nothing answers it,
  // the three buttons return, and the reply left behind is kept for its own
  // message, not offered under this one.
  auto other = bobs_message(account_.email);
  other.uid = 8;
  other.messageId = "<autre@example.org>";
  show(other, account_.email);
  inline_reply().sync_composer_with_open_message();
  EXPECT_FALSE(composer().get_inline_reply_mode());
  settle(200);
  inline_reply().sync_composer_with_open_message();
  EXPECT_FALSE(reader.get_has_reply_draft());
  EXPECT_FALSE(composer().get_has_reply_draft());
  show(bobs_message(account_.email), account_.email);
  inline_reply().sync_composer_with_open_message();
  ASSERT_TRUE(wait_for([&] { return reader.get_has_reply_draft(); })) << "kept for its own message";
  EXPECT_EQ(reader.get_reply_draft_excerpt(), "Je regarde ce soir.");
}

// A discard with no message it could name (none shown, or one without a
// Message-ID) deletes nothing, so the offer stays where it is.
TEST_F(InlineReplyHandlers, ADiscardWithNoMessageToNameLeavesTheOffer) {
  auto& reader = engine_.globals().reader();
  auto without_id = bobs_message(account_.email);
  without_id.messageId.reset();
  struct Case {
    const char* what;
    std::function<void()> shown;
  };
  const Case cases[] = {
      {"no message shown", [&] { shown_.reset(); }},
      {"a message without a Message-ID", [&] { show(without_id, account_.email); }},
  };
  for (const auto& c : cases) {
    c.shown();
    reader.set_has_reply_draft(true);
    reader.set_reply_draft_excerpt(QStringLiteral("Je regarde ce soir."));
    reader.invoke_discard_reply_draft_clicked();
    EXPECT_TRUE(reader.get_has_reply_draft()) << c.what;
    EXPECT_EQ(reader.get_reply_draft_excerpt(), QStringLiteral("Je regarde ce soir.")) << c.what;
  }
}

TEST_F(InlineReplyHandlers, AKeptReplyWithACopyRecipientGoesBackToTheComposerWindow) {
  core::records::ReplyDraft kept;
  kept.key = "juin-1@example.org";
  kept.messageId = "reply-1@example.org";
  kept.to = {"bob@example.org"};
  kept.cc = {"dan@example.org"};
  kept.subject = "Re: Rapport de juin";
  kept.body = "Vu.";
  kept.inReplyTo = "<juin-1@example.org>";
  ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, kept));
  composer().invoke_inline_reply_requested();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }));
  EXPECT_FALSE(composer().get_inline_reply_mode());
  EXPECT_TRUE(composer().get_composer_window_visible());
  EXPECT_EQ(handlers().draft()->cc, std::vector<std::string>{"dan@example.org"});
}

// A kept reply is taken up where it was last edited: the window remembers
// which replies it saved from the composer window, and those open there
// again even with their quote and recipients as the reply box would show
// them. The stored draft holds only what was written, so a reply kept by
// an earlier run (new handlers) opens under its message.
TEST_F(InlineReplyHandlers, AKeptReplyOpensWhereItWasLastEdited) {
  ASSERT_TRUE(open_in_place());
  const std::string generated = quote();
  composer().invoke_inline_reply_edited(QStringLiteral("Vu."));
  composer().invoke_open_full_editor();
  handlers().save_open_draft();
  ASSERT_TRUE(wait_for([&] { return saved_reply_holds("Vu."); })) << "saved from the composer window";
  composer().invoke_delete_draft_requested();
  ASSERT_FALSE(handlers().draft());
  settle(200);

  const struct {
    const char* when;
    bool new_run;
    bool full_window;
  } cases[] = {
      {"saved from the composer window in this run", false, true},
      {"kept by an earlier run", true, false},
  };
  for (const auto& c : cases) {
    if (c.new_run) {
      inline_.reset();
      use_account(account_);
      make_inline();
    }
    core::records::ReplyDraft kept;
    kept.key = "juin-1@example.org";
    kept.messageId = "reply-1@example.org";
    kept.to = {"bob@example.org"};
    kept.subject = "Re: Rapport de juin";
    kept.body = "Vu." + generated;
    kept.inReplyTo = "<juin-1@example.org>";
    ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, kept));
    composer().invoke_inline_reply_requested();
    ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); })) << c.when;
    EXPECT_EQ(composer().get_inline_reply_mode(), !c.full_window) << c.when;
    EXPECT_EQ(composer().get_composer_window_visible(), c.full_window) << c.when;
    EXPECT_EQ(handlers().draft()->body, kept.body) << c.when;
    composer().invoke_delete_draft_requested();
    ASSERT_FALSE(handlers().draft());
    composer().set_composer_window_visible(false);
    composer().set_inline_reply_mode(false);
    settle(200);
  }
}

// Leaving the reply box keeps what was written under the message, offers it
// there again, and hands the keyboard back to the main view.
TEST_F(InlineReplyHandlers, LeavingTheReplyBoxOffersItsTextAndGivesTheFocusBack) {
  auto& reader = engine_.globals().reader();
  const struct {
    const char* typed;
    bool offered;
    const char* excerpt;
  } cases[] = {
      {"Bien re\u00e7u.\r\nAlice", true, "Bien re\u00e7u."},
      {"  \r\n ", false, ""},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(open_in_place());
    const int focused = main_view_focused_;
    composer().invoke_inline_reply_edited(QString::fromUtf8(c.typed));
    composer().invoke_escape_pressed();
    EXPECT_FALSE(composer().get_inline_reply_mode()) << c.typed;
    EXPECT_EQ(main_view_focused_, focused + 1) << c.typed;
    EXPECT_EQ(reader.get_has_reply_draft(), c.offered) << c.typed;
    EXPECT_EQ(reader.get_reply_draft_excerpt().toStdString(), c.excerpt) << c.typed;
  }
}

TEST_F(InlineReplyHandlers, ReplyToTheListGoesToItsPostingAddressOnly) {
  auto m = bobs_message(account_.email);
  m.meta.list = core::records::ListInfo{};
  m.meta.list->post = "  ";
  show(m, account_.email);
  composer().invoke_reply_mode_chosen(2);
  settle(100);
  EXPECT_FALSE(handlers().draft()) << "a blank posting address opens nothing";

  m.meta.list->post = " devel@lists.example.org ";
  show(m, account_.email);
  composer().invoke_reply_mode_chosen(2);
  ASSERT_TRUE(handlers().draft());
  EXPECT_EQ(handlers().draft()->to, std::vector<std::string>{"devel@lists.example.org"});
  EXPECT_FALSE(handlers().draft()->reply_all);
  EXPECT_EQ(composer().get_subject(), "Re: Rapport de juin");
  EXPECT_TRUE(composer().get_composer_window_visible());
}

// Asked while the open message's body is still loading, the reply in place
// fetches the message and opens under it once it is there.
TEST_F(InlineReplyHandlers, AskedWhileTheMessageLoadsItOpensOnceFetched) {
  const std::string raw =
      "From: Bob Durand <bob@example.org>\r\n"
      "To: me@example.org\r\n"
      "Subject: Rapport de juin\r\n"
      "Message-ID: <juin-2@example.org>\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n"
      "Le rapport est en pi\u00e8ce jointe.\r\n";
  auto parsed = core::mail::imap::parse_email_detail(8, "INBOX", raw, true, false);
  ASSERT_TRUE(parsed);
  ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, "INBOX", *parsed));
  shown_.reset();
  open_ = app::composer::OpenMessage{kAccount, "INBOX", 8};
  ASSERT_TRUE(open_in_place());
  EXPECT_EQ(handlers().draft()->to, (std::vector<std::string>{"bob@example.org"}));
  EXPECT_EQ(composer().get_subject(), "Re: Rapport de juin");
  EXPECT_NE(quote().find("> Le rapport est en pi\u00e8ce jointe."), std::string::npos) << quote();
  ASSERT_TRUE(handlers().draft()->source);
  EXPECT_EQ(handlers().draft()->source->uid, 8u);
  open_.reset();
}

TEST_F(InlineReplyHandlers, WithoutAShownMessageNothingOpens) {
  shown_.reset();
  composer().invoke_inline_reply_requested();
  settle(100);
  EXPECT_FALSE(composer().get_inline_reply_mode());
  EXPECT_FALSE(handlers().draft());
}

// The drafts of the shown conversation that lie in the drafts folder and
// were not saved by this device are listed with their first own line; one
// resumed opens as the reply in place on its text, recipients and
// Message-ID, in the composer window when it has copy recipients.
TEST_F(InlineReplyHandlers, DraftsSavedOnOtherDevicesAreListedAndResumed) {
  struct Stored {
    const char* folder;
    std::uint32_t uid;
    const char* message_id;
    const char* snippet;
    const char* in_reply_to;
  } stored[] = {{"INBOX", 7, "<juin-1@example.org>", "Le rapport est en pièce jointe.", ""},
                {"Drafts", 3, "<tel@example.org>", "> Le rapport\n\nJe le lis ce soir.", " <juin-1@example.org>"},
                {"Drafts", 4, "<mine@example.org>", "Écrit ici.", "<juin-1@example.org>"},
                {"Drafts", 5, "<ailleurs@example.org>", "", ""}};
  for (const auto& m : stored) {
    core::records::MailListItem item;
    item.uid = m.uid;
    item.folder = m.folder;
    item.messageId = m.message_id;
    if (*m.in_reply_to != '\0') item.inReplyTo = m.in_reply_to;
    item.fromAddr = "me@example.org";
    item.subject = "Re: Rapport de juin";
    item.snippet = m.snippet;
    item.receivedAt = 1750000000 + m.uid;
    auto r = core::storage::envelopes_upsert(*db_, kAccount, m.folder, item);
    ASSERT_TRUE(r) << r.error().text();
  }
  ASSERT_TRUE(db_->lock()->exec("UPDATE emails_cache SET thread_id = 't-juin' WHERE account_id = 'acc'"));
  core::records::ReplyDraft mine;
  mine.key = "juin-1@example.org";
  mine.messageId = "mine@example.org";
  mine.body = "Écrit ici.";
  ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, mine));

  thread_ = "t-juin";
  show(bobs_message("me@example.org"), "me@example.org");
  inline_reply().sync_composer_with_open_message();
  auto* parts = static_cast<app::ui::RowModel<app::ui::RemoteDraftRow>*>(engine_.globals().reader().get_reader_parts());
  ASSERT_TRUE(wait_for([&] { return parts->rows().size() == 2; })) << parts->rows().size();
  EXPECT_EQ(parts->rows()[0].excerpt, QStringLiteral("Je le lis ce soir."));
  EXPECT_EQ(parts->rows()[1].excerpt, QString()) << "no snippet and no body to load: no preview";

  engine_.globals().reader().invoke_resume_remote_draft(5);
  engine_.globals().reader().invoke_resume_remote_draft(-1);
  settle(100);
  EXPECT_FALSE(handlers().draft()) << "out of range";
  // A draft whose text cannot be loaded (no body cached, no server here)
  // opens nothing.
  engine_.globals().reader().invoke_resume_remote_draft(0);
  settle(300);
  EXPECT_FALSE(handlers().draft());

  // With its text at hand and the server out of reach, the draft opens as
  // an unverified copy: saving it leaves the original in Drafts.
  core::records::MailDetail body;
  body.uid = 3;
  body.folder = "Drafts";
  body.messageId = "<tel@example.org>";
  body.to = {core::records::EmailAddress{std::nullopt, "bob@example.org"}};
  body.subject = "Re: Rapport de juin";
  body.bodyText = "Je le lis ce soir.";
  ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, "Drafts", body));
  engine_.globals().reader().invoke_resume_remote_draft(0);
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000)) << "the draft did not open";
  EXPECT_TRUE(composer().get_inline_reply_mode()) << "taken up as the reply in place";
  EXPECT_FALSE(composer().get_composer_window_visible());
  EXPECT_TRUE(handlers().draft()->inline_reply);
  EXPECT_EQ(composer().get_inline_reply_text(), QStringLiteral("Je le lis ce soir."));
  EXPECT_TRUE(handlers().draft()->body.starts_with("Je le lis ce soir."));
  EXPECT_TRUE(handlers().draft()->body.ends_with(handlers().draft()->inline_quote))
      << "the reply's quote closes the text it lacked";
  EXPECT_FALSE(handlers().draft()->inline_quote.empty());
  ASSERT_TRUE(handlers().draft()->source.has_value());
  EXPECT_EQ(handlers().draft()->source->folder, "INBOX") << "sent, it marks the message it answers";
  EXPECT_EQ(handlers().draft()->source->uid, 7u);
  EXPECT_EQ(handlers().draft()->subject, "Re: Rapport de juin");
  EXPECT_TRUE(handlers().draft()->message_id.empty()) << "a copy, not the original";
  EXPECT_EQ(composer().get_inline_reply_note(),
            QStringLiteral("Unverified draft (server unreachable): you're editing a copy; the original stays in Drafts."));
  EXPECT_TRUE(composer().get_composer_warning_notice().text.isEmpty()) << "said above the reply, not in the window";
  EXPECT_EQ(parts->rows().size(), 2U) << "the original is still another device's";
  handlers().close_sent();
  settle(100);
  EXPECT_FALSE(composer().get_inline_reply_mode());

  // One with copy recipients goes to the composer window, where its Cc row
  // shows them, with the same notice.
  body.cc = {core::records::EmailAddress{std::nullopt, "carol@example.org"}};
  ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, "Drafts", body));
  engine_.globals().reader().invoke_resume_remote_draft(0);
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000)) << "the draft did not open";
  EXPECT_TRUE(composer().get_composer_window_visible());
  EXPECT_FALSE(composer().get_inline_reply_mode());
  EXPECT_EQ(chips(1), (std::vector<std::string>{"carol@example.org"}));
  EXPECT_EQ(composer().get_composer_warning_notice().text,
            QStringLiteral("Unverified draft (server unreachable): you're editing a copy; the original stays in Drafts."));
  handlers().close_sent();
  settle(100);
  composer().set_composer_window_visible(false);
  settle(50);
  EXPECT_TRUE(composer().get_composer_warning_notice().text.isEmpty()) << "the notice goes with the composer";

  // Another message shown: the list follows it at once.
  thread_.reset();
  auto other = bobs_message("me@example.org");
  other.messageId = "<autre@example.org>";
  show(other, "me@example.org");
  inline_reply().sync_composer_with_open_message();
  EXPECT_TRUE(parts->rows().empty());
}

// A draft of the conversation keeps the place of the message it answers:
// by its In-Reply-To, else its last reference, brackets and blanks aside,
// and only a message of the conversation outside the drafts folders.
TEST(RemoteDrafts, KeepThePlaceOfTheMessageTheyAnswer) {
  auto message = [](const char* folder, std::uint32_t uid, const char* id, const char* in_reply_to,
                    std::vector<std::string> references = {}) {
    core::storage::ConversationMessage m;
    m.item.folder = folder;
    m.item.uid = uid;
    m.item.messageId = id;
    if (*in_reply_to != '\0') m.item.inReplyTo = in_reply_to;
    m.item.references = std::move(references);
    return m;
  };
  struct Case {
    const char* name;
    core::storage::ConversationMessage draft;
    const char* folder;
    std::uint32_t uid;
  } cases[] = {
      {"by In-Reply-To", message("Drafts", 9, "<d@x>", "<b@x>", {"<a@x>"}), "Archive", 2},
      {"by the last reference", message("Drafts", 9, "<d@x>", "", {"<b@x>", "<a@x>"}), "INBOX", 1},
      {"brackets and blanks aside", message("Drafts", 9, "<d@x>", "  a@x "), "INBOX", 1},
      {"answers another draft", message("Drafts", 9, "<d@x>", "<e@x>"), "", 0},
      {"answers nothing known", message("Drafts", 9, "<d@x>", "<z@x>"), "", 0},
      {"answers nothing", message("Drafts", 9, "<d@x>", ""), "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<core::storage::ConversationMessage> conversation = {
        message("INBOX", 1, "<a@x>", ""), message("Archive", 2, "<b@x>", "<a@x>"), message("Drafts", 8, "<e@x>", ""),
        c.draft};
    const auto drafts = app::reply::remote_drafts(conversation, "INBOX", 1, {"Drafts"}, {"e@x"});
    ASSERT_EQ(drafts.size(), 1u);
    EXPECT_EQ(drafts[0].answered_folder, c.folder);
    EXPECT_EQ(drafts[0].answered_uid, c.uid);
    app::composer::ComposeDraft d;
    app::reply::link_answered_message(d, drafts[0], "acc-9");
    EXPECT_EQ(d.source.has_value(), c.uid != 0);
    if (d.source) {
      EXPECT_EQ(d.source->account_id, "acc-9");
      EXPECT_EQ(d.source->folder, c.folder);
      EXPECT_EQ(d.source->uid, c.uid);
      EXPECT_EQ(d.source->kind, 0);
    }
  }
}

// A reply draft this device saved is never offered as another device's,
// however the listed copy or the stored draft writes the Message-ID's angle
// brackets and blanks (every leading '<' and trailing '>' counts); a draft
// of another id still is.
TEST(RemoteDrafts, OwnCopiesMatchWhateverBracketsTheirIdsCarry) {
  auto message = [](const char* folder, std::uint32_t uid, const char* id) {
    core::storage::ConversationMessage m;
    m.item.folder = folder;
    m.item.uid = uid;
    m.item.messageId = id;
    return m;
  };
  for (const char* listed : {"<own@x>", "<<own@x>>", "<own@x", "own@x>", "  <own@x> "}) {
    for (const char* stored : {"own@x", "<own@x>", "<<own@x>>", " <own@x "}) {
      SCOPED_TRACE(std::string(listed) + " / " + stored);
      const std::vector<core::storage::ConversationMessage> conversation = {
          message("INBOX", 1, "<a@x>"), message("Drafts", 8, listed), message("Drafts", 9, "<<other@x>>")};
      std::vector<std::uint32_t> offered;
      for (const auto& d : app::reply::remote_drafts(conversation, "INBOX", 1, {"Drafts"},
                                                     {app::reply::bare_message_id(stored)}))
        offered.push_back(d.uid);
      EXPECT_EQ(offered, std::vector<std::uint32_t>{9});
    }
  }
}

// The drafts offered are those the reader keeps apart: a draft that also
// lies outside the drafts folders has its card, and the opened message is
// never offered again.
TEST(RemoteDrafts, AreTheConversationsDraftsOnlyMessages) {
  auto message = [](std::uint32_t uid, std::vector<core::storage::MessageLocation> places) {
    core::storage::ConversationMessage m;
    m.item.folder = places.front().folder;
    m.item.uid = uid;
    m.item.messageId = "<m" + std::to_string(uid) + "@x>";
    m.locations = std::move(places);
    return m;
  };
  const std::vector<core::storage::ConversationMessage> conversation = {
      message(1, {{"INBOX", {}, 1}}), message(8, {{"Drafts", {}, 8}}), message(9, {{"Drafts", {}, 9}, {"Sent", {}, 4}}),
      message(10, {{"Drafts", {}, 10}})};
  const struct {
    const char* name;
    const char* folder;
    std::uint32_t uid;
    std::vector<std::uint32_t> offered;
  } cases[] = {
      {"opened in the inbox", "INBOX", 1, {8, 10}},
      {"a draft opened", "Drafts", 10, {8}},
  };
  for (const auto& c : cases) {
    std::vector<std::uint32_t> offered;
    for (const auto& d : app::reply::remote_drafts(conversation, c.folder, c.uid, {"Drafts"}, {}))
      offered.push_back(d.uid);
    EXPECT_EQ(offered, c.offered) << c.name;
  }
}

TEST_F(InlineReplyHandlers, ADraftMessageBecomesTheComposersDraft) {
  core::records::MailDetail m;
  m.folder = "Drafts";
  m.uid = 3;
  m.messageId = "<tel@example.org>";
  m.references = {"<avant@example.org>", "<juin-1@example.org>"};
  m.to = {core::records::EmailAddress{std::string("Bob Durand"), "bob@example.org"}};
  m.cc = {core::records::EmailAddress{std::nullopt, "carol@example.org"}};
  m.subject = "Re: Rapport de juin";
  m.bodyText = "Je le lis ce soir.";
  const auto d = app::reply::draft_of_message(m, kAccount, "me@example.org");
  EXPECT_EQ(d.to, (std::vector<std::string>{"Bob Durand <bob@example.org>"}));
  EXPECT_EQ(d.cc, (std::vector<std::string>{"carol@example.org"}));
  EXPECT_TRUE(d.cc_shown);
  EXPECT_EQ(d.subject, "Re: Rapport de juin");
  EXPECT_EQ(d.body, "Je le lis ce soir.");
  EXPECT_EQ(d.message_id, "tel@example.org") << "a save replaces that copy";
  ASSERT_TRUE(d.source);
  // The last reference is the message answered; the ones before it stay
  // the references.
  EXPECT_EQ(d.source->in_reply_to, std::optional<std::string>("juin-1@example.org"));
  EXPECT_EQ(d.source->references, (std::vector<std::string>{"<avant@example.org>"}));
  EXPECT_EQ(d.source->uid, 0u) << "no message of the folder is marked answered";
  handlers().open_composer_with_draft(d, 1, 0);
  EXPECT_EQ(composer().get_composer_body(), QStringLiteral("Je le lis ce soir."));
}

// The reader's edit button takes up the open message when it lies in the
// drafts folder: its recipients, subject and text fill the composer. Any
// other message stays as it is.
TEST_F(InlineReplyHandlers, TheEditButtonTakesUpTheOpenDraft) {
  struct Case {
    const char* folder;
    bool opens;
  } cases[] = {{"INBOX", false}, {"Drafts", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    core::records::MailDetail m;
    m.folder = c.folder;
    m.uid = 12;
    m.messageId = "<brouillon-12@example.org>";
    m.to = {core::records::EmailAddress{std::nullopt, "bob@example.org"}};
    m.cc = {core::records::EmailAddress{std::nullopt, "carol@example.org"}};
    m.subject = "Budget de juillet";
    m.bodyText = "Voici les chiffres.";
    ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, c.folder, m));
    show(m, "me@example.org");
    composer().invoke_resume_draft_clicked();
    if (!c.opens) {
      settle(300);
      EXPECT_FALSE(handlers().draft()) << "only a draft is taken up";
      EXPECT_FALSE(composer().get_composer_window_visible());
      continue;
    }
    ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000)) << "the draft did not open";
    EXPECT_TRUE(composer().get_composer_window_visible());
    EXPECT_EQ(chips(0), (std::vector<std::string>{"bob@example.org"}));
    EXPECT_EQ(chips(1), (std::vector<std::string>{"carol@example.org"}));
    EXPECT_EQ(composer().get_subject(), QStringLiteral("Budget de juillet"));
    EXPECT_EQ(composer().get_composer_body().trimmed(), QStringLiteral("Voici les chiffres."));
    // Asked again, the open draft only comes forward.
    composer().set_subject(QStringLiteral("Budget revu"));
    composer().invoke_resume_draft_clicked();
    settle(300);
    EXPECT_EQ(composer().get_subject(), QStringLiteral("Budget revu"));
  }
}

// A message the user sent is continued as a new draft from the reader's
// menu: its recipients, subject and text, under a Message-ID of its own; a
// draft this device kept under the message's Message-ID is taken up instead.
TEST_F(InlineReplyHandlers, ASentMessageIsEditedAsANewDraft) {
  core::records::MailDetail m;
  m.folder = "Sent";
  m.uid = 21;
  m.messageId = "<envoye-21@example.org>";
  m.to = {core::records::EmailAddress{std::string("Bob Durand"), "bob@example.org"}};
  m.cc = {core::records::EmailAddress{std::nullopt, "carol@example.org"}};
  m.subject = "Compte rendu";
  m.bodyText = "Voici le compte rendu.";
  ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, m.folder, m));
  show(m, "me@example.org");
  composer().invoke_edit_as_draft_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000)) << "the draft did not open";
  EXPECT_TRUE(composer().get_composer_window_visible());
  EXPECT_EQ(chips(0), (std::vector<std::string>{"Bob Durand"}));
  EXPECT_EQ(chips(1), (std::vector<std::string>{"carol@example.org"}));
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Compte rendu"));
  EXPECT_EQ(composer().get_composer_body().trimmed(), QStringLiteral("Voici le compte rendu."));
  EXPECT_NE(handlers().draft()->message_id, "envoye-21@example.org") << "a copy, not the sent message";
  EXPECT_FALSE(handlers().draft()->saved_copy);
  // Asked again while it is open, the draft only comes forward.
  composer().set_subject(QStringLiteral("Compte rendu revu"));
  composer().invoke_edit_as_draft_clicked();
  settle(300);
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Compte rendu revu"));
  composer().invoke_discard_confirmed();
  ASSERT_FALSE(handlers().draft());

  // A message sent as HTML alone gives its words as the draft's text.
  auto html = m;
  html.uid = 22;
  html.messageId = "<envoye-22@example.org>";
  html.bodyText.reset();
  html.bodyHtml = "<p>Le compte rendu <b>complet</b>.</p>";
  ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, html.folder, html));
  show(html, "me@example.org");
  composer().invoke_edit_as_draft_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000));
  EXPECT_EQ(composer().get_composer_body().trimmed(), QStringLiteral("Le compte rendu complet."));
  composer().invoke_discard_confirmed();
  ASSERT_FALSE(handlers().draft());
  show(m, "me@example.org");

  // A draft kept under the message's Message-ID is the one continued.
  core::records::ReplyDraft kept;
  kept.key = "demande-20@example.org";
  kept.messageId = "<envoye-21@example.org>";
  kept.to = {"bob@example.org"};
  kept.subject = "Compte rendu, suite";
  kept.body = "La suite du compte rendu.";
  ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, kept));
  composer().invoke_edit_as_draft_clicked();
  ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000));
  EXPECT_EQ(composer().get_subject(), QStringLiteral("Compte rendu, suite"));
  EXPECT_EQ(composer().get_composer_body().trimmed(), QStringLiteral("La suite du compte rendu."));
}

// A reply the user sent, continued as a draft, answers the message its
// last reference names: when the list holds that message, the draft gets
// the reply's two sets of recipients and will mark it answered; otherwise
// it only keeps the thread. A kept draft of it finds the same message.
TEST_F(InlineReplyHandlers, AReplyEditedAsADraftFindsTheMessageItAnswersInTheList) {
  core::records::MailListItem listed;
  listed.folder = "INBOX";
  listed.uid = 7;
  listed.messageId = "<juin-1@example.org>";
  listed.fromName = "Bob Durand";
  listed.fromAddr = "bob@example.org";
  listed.to = {core::records::EmailAddress{std::nullopt, "me@example.org"},
               core::records::EmailAddress{std::nullopt, "dan@example.org"}};
  std::vector<std::string> asked;
  bool listed_now = true;
  inline_reply().set_listed_message_hook(
      [&](const std::string& account, const std::string& id) -> std::optional<core::records::MailListItem> {
        asked.push_back(account + " " + id);
        if (listed_now && id == "juin-1@example.org") return listed;
        return std::nullopt;
      });
  core::records::MailDetail m;
  m.folder = "Sent";
  m.uid = 31;
  m.messageId = "<reponse-31@example.org>";
  m.references = {"<avant@example.org>", "<juin-1@example.org>"};
  m.to = {core::records::EmailAddress{std::string("Bob Durand"), "bob@example.org"},
          core::records::EmailAddress{std::nullopt, "dan@example.org"}};
  m.subject = "Re: Rapport de juin";
  m.bodyText = "Je le lis ce soir.";
  ASSERT_TRUE(core::storage::messages_store_full(*db_, kAccount, m.folder, m));
  show(m, "me@example.org");

  struct Case {
    const char* name;
    bool listed, kept;
  } cases[] = {{"listed", true, false}, {"not listed", false, false}, {"kept draft, listed", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    listed_now = c.listed;
    asked.clear();
    if (c.kept) {
      core::records::ReplyDraft kept;
      kept.key = "juin-1@example.org";
      kept.messageId = "<reponse-31@example.org>";
      kept.to = {"Bob Durand <bob@example.org>"};
      kept.subject = "Re: Rapport de juin";
      kept.body = "Je le lis demain.";
      kept.inReplyTo = "<juin-1@example.org>";
      kept.references = {"<avant@example.org>"};
      ASSERT_TRUE(core::storage::reply_draft_save(*db_, kAccount, kept));
    }
    composer().invoke_edit_as_draft_clicked();
    ASSERT_TRUE(wait_for([&] { return handlers().draft().has_value(); }, 30000)) << "the draft did not open";
    const auto d = *handlers().draft();
    EXPECT_EQ(asked, (std::vector<std::string>{std::string(kAccount) + " juin-1@example.org"}));
    ASSERT_TRUE(d.source);
    EXPECT_EQ(app::reply::bare_message_id(d.source->in_reply_to.value_or("")), "juin-1@example.org");
    EXPECT_EQ(d.source->references, (std::vector<std::string>{"<avant@example.org>"}));
    EXPECT_EQ(d.source->uid, c.listed ? 7u : 0u);
    EXPECT_EQ(d.source->folder, c.listed ? "INBOX" : "");
    EXPECT_EQ(d.reply_sets.has_value(), c.listed);
    if (d.reply_sets) {
      EXPECT_EQ(d.reply_sets->first, (std::vector<std::string>{"bob@example.org"}));
      EXPECT_EQ(d.reply_sets->second, (std::vector<std::string>{"bob@example.org", "dan@example.org"}));
      // Sent to everyone, the draft goes on as a reply to all; the kept one
      // went to Bob alone.
      EXPECT_EQ(d.reply_all, !c.kept);
    }
    composer().invoke_discard_confirmed();
    ASSERT_FALSE(handlers().draft());
  }
}

TEST_F(InlineReplyHandlers, ADraftTakenUpIsCheckedAgainstTheServersCopy) {
  core::records::MailDetail m;
  m.folder = "Drafts";
  m.uid = 3;
  m.messageId = "<tel@example.org>";
  m.to = {core::records::EmailAddress{std::nullopt, "bob@example.org"}};
  m.subject = "Re: Rapport";
  m.bodyText = "Je le lis";
  const std::string head = "From: me@example.org\r\nTo: bob@example.org\r\nSubject: Re: Rapport\r\n"
                           "Message-ID: <tel@example.org>\r\nMIME-Version: 1.0\r\n";
  const std::string plain = head + "Content-Type: text/plain; charset=utf-8\r\n\r\nJe le lis ce soir.\r\n";
  const std::string rich = head + "Bcc: chef@example.org\r\n"
                           "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
                           "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
                           "--a\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nJe le lis ce soir.\r\n"
                           "--a\r\nContent-Type: text/html; charset=utf-8\r\n\r\n<p>Je le lis <b>ce soir</b>.</p>\r\n"
                           "--a--\r\n"
                           "--m\r\nContent-Type: application/pdf; name=\"r.pdf\"\r\n"
                           "Content-Disposition: attachment; filename=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                           "JVBERi0xLjQK\r\n--m--\r\n";
  using Loss = core::records::DraftExtra;
  struct Case {
    std::optional<std::string> raw;
    std::optional<std::vector<Loss>> losses;  // none: the server's check failed
    const char* body;
    bool keeps_id;
    const char* notice;
  };
  const std::vector<Case> cases = {
      {plain, std::vector<Loss>{}, "Je le lis ce soir.", true, ""},
      {rich, std::vector<Loss>{Loss::Formatting, Loss::Attachments, Loss::BccRecipients}, "Je le lis ce soir.", false,
       "This draft has formatting, attachments and Bcc recipients, which a reply here does not keep: you are "
       "editing a copy, the original stays in Drafts."},
      // The composer keeps Cc recipients: a draft with only those is taken up whole.
      {plain, std::vector<Loss>{Loss::CcRecipients}, "Je le lis ce soir.", true, ""},
      {std::nullopt, std::vector<Loss>{Loss::Unreadable}, "Je le lis", false,
       "This draft has unreadable content, which a reply here does not keep: you are editing a copy, the original "
       "stays in Drafts."},
      {std::nullopt, std::nullopt, "Je le lis", false,
       "Unverified draft (server unreachable): you're editing a copy; the original stays in Drafts."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.notice);
    std::optional<std::vector<int>> unkept;
    if (c.losses) unkept = app::reply::unkept_by_composer(*c.losses);
    const auto d = app::reply::resumed_draft(m, c.raw, unkept, kAccount, "me@example.org");
    EXPECT_EQ(std::string(app::helpers::trim_whitespace(d.body)), c.body);
    EXPECT_EQ(d.message_id == "tel@example.org", c.keeps_id) << "only a draft taken up whole replaces its copy";
    EXPECT_EQ(app::reply::resumed_draft_notice(1, unkept.has_value(), unkept.value_or(std::vector<int>{})), c.notice);
  }
  // A draft whose Message-ID is only blanks keeps none, even taken up whole.
  auto blank_id = m;
  blank_id.messageId = "<  >";
  EXPECT_TRUE(app::reply::resumed_draft(blank_id, plain, std::vector<int>{}, kAccount, "me@example.org").message_id.empty());
  EXPECT_EQ(app::reply::resumed_draft_notice(0, true, {2}),
            "Ce brouillon a des destinataires en copie, que la réponse ici ne garde pas : vous en modifiez une copie, "
            "l'original reste dans Brouillons.");
}

TEST_F(InlineReplyHandlers, TheMenusReactionsGoToTheOpenMessageWhenItTakesOne) {
  auto* rows = new app::ui::RowModel<app::ui::ReaderEntry>();
  engine_.globals().reader().set_reader_rows(rows);
  struct Case {
    bool shown;
    bool primary;
    bool can_react;
    int target;
  };
  for (const auto& c : {Case{true, true, true, 1}, Case{true, true, false, -1}, Case{true, false, true, -1},
                        Case{false, true, true, -1}}) {
    if (c.shown) show(bobs_message("me@example.org"), "me@example.org");
    else shown_.reset();
    app::ui::ReaderEntry other;
    other.index = 0;
    app::ui::ReaderEntry open;
    open.index = 1;
    open.primary = c.primary;
    open.can_react = c.can_react;
    rows->set_rows({other, open});
    engine_.globals().reader().invoke_prepare_quick_replies();
    EXPECT_EQ(engine_.globals().reader().get_reaction_target(), c.target)
        << c.shown << " " << c.primary << " " << c.can_react;
  }
}

}  // namespace
}  // namespace kelv::test::reply
