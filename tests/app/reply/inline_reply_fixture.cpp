/*
 * Builds the reply in place over the composer fixture's handlers and plays the reader for it. The
 * environment's callbacks read the fixture's members at each call, so a test can change the shown
 * message, thread or drafts folders without rebuilding anything. Once the composer's handlers are
 * replaced, make_inline() has to run again, because the reply object is built on them.
 */
#include "inline_reply_fixture.h"

#include "app/ui/globals.h"
#include "app/ui/row_model.h"

namespace kelv::test::reply {

void InlineReplyTest::SetUp() {
  ComposerTest::SetUp();
  // A fatal assertion only leaves the base SetUp, not this one; without the check, make_inline()
  // would go on with a half-built fixture.
  if (HasFatalFailure()) return;
  app::common::set_quick_reply_texts(std::nullopt);
  make_inline();
}

void InlineReplyTest::TearDown() {
  // The reply goes first, while the composer and handlers it was built on still exist.
  inline_.reset();
  ComposerTest::TearDown();
}

void InlineReplyTest::make_inline() {
  // The previous reply is destroyed before its successor is built and installed on the same
  // globals.
  inline_.reset();
  app::reply::InlineReplyEnvironment env;
  env.core = {handle_, {}, {}, {}};
  env.shown_message = [this] { return shown_; };
  // As the program's reader gives it: the message's place, Message-ID and
  // sender, without its recipients, subject or bodies.
  env.shown_header = [this]() -> std::optional<app::composer::ShownMessage> {
    if (!shown_) return std::nullopt;
    app::composer::ShownMessage header{shown_->account_id, shown_->own_address, {}};
    header.message.folder = shown_->message.folder;
    header.message.uid = shown_->message.uid;
    header.message.messageId = shown_->message.messageId;
    header.message.from = shown_->message.from;
    return header;
  };
  env.language = [] { return 1; };
  env.shown_thread = [this] { return thread_; };
  env.drafts_folders = [this](const std::string&) { return drafts_folders_; };
  inline_ = std::make_unique<app::reply::InlineReply>(composer(), handlers(), std::move(env),
                                                     &engine_.globals().reader());
  inline_->install();
}

core::records::MailDetail InlineReplyTest::bobs_message(const std::string& own_address) {
  core::records::MailDetail m;
  m.folder = "INBOX";
  m.uid = 7;
  m.messageId = "<juin-1@example.org>";
  m.references = {"<avant@example.org>"};
  m.from = core::records::EmailAddress{std::string("Bob Durand"), "bob@example.org"};
  m.to = {core::records::EmailAddress{std::nullopt, own_address}};
  m.cc = {core::records::EmailAddress{std::string("Carol"), "carol@example.org"}};
  m.subject = "Rapport de juin";
  m.date = 1750000000;
  m.bodyText = "Le rapport est en pi\u00e8ce jointe.\nBob";
  return m;
}

void InlineReplyTest::show(core::records::MailDetail message, const std::string& own_address) {
  shown_ = app::composer::ShownMessage{kAccount, own_address, std::move(message)};
}

bool InlineReplyTest::open_in_place() {
  composer().invoke_inline_reply_requested();
  // Both conditions are awaited, so callers may use the draft as soon as this returns true.
  return wait_for([&] { return composer().get_inline_reply_mode() && handlers().draft(); });
}

std::vector<std::string> InlineReplyTest::quick_replies() {
  std::vector<std::string> out;
  // No model yet gives an empty list.
  if (auto* m = composer().get_quick_replies()) {
    for (const auto& r : static_cast<app::ui::RowModel<app::ui::QuickReply>*>(m)->rows())
      out.push_back(r.text.toStdString());
  }
  return out;
}

}  // namespace kelv::test::reply
