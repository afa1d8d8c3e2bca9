// The reply in place over the composer's handlers, on a bare Composer
// global: the message the reader would show, and the handlers built on the
// composer's (made again whenever the composer's are).
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/reply/inline_reply.h"
#include "app/common/quick_replies.h"
#include "composer_fixture.h"

namespace kelv::test::reply {

class InlineReplyTest : public composer::ComposerTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The reply in place over the current composer handlers.
  void make_inline();
  app::reply::InlineReply& inline_reply() { return *inline_; }
  // Bob's message to the account's address with Carol in copy.
  static core::records::MailDetail bobs_message(const std::string& own_address);
  void show(core::records::MailDetail message, const std::string& own_address);
  // Opens the reply in place as the prompt does and waits for it.
  bool open_in_place();
  std::vector<std::string> quick_replies();

  std::unique_ptr<app::reply::InlineReply> inline_;
  // The conversation of the shown message, and the drafts folders.
  std::optional<std::string> thread_;
  std::set<std::string> drafts_folders_{"Drafts"};
};

}  // namespace kelv::test::reply
