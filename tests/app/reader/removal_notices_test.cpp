// What the toast says when the reader could not take a message away: the
// words name what was attempted, with the server's reason after them.
#include <gtest/gtest.h>

#include "app/reader/reader_handlers.h"
#include "app/texts/status_texts.h"

namespace kelv::app::reader {
namespace {

TEST(RemovalNotices, AFailureSaysWhatCouldNotBeDone) {
  struct Case {
    const char* how;
    const char* failed;
  };
  const Case cases[] = {
      {"delete-copy", "The message couldn't be moved"},
      {"destroy", "The message couldn't be deleted"},
      {"archive", "The message couldn't be archived"},
  };
  for (const auto& c : cases) {
    const auto text = texts::status_message_text(texts::Lang::En, removal_notices(c.how).failed, "Mailbox is full", "");
    EXPECT_TRUE(text.starts_with(c.failed)) << c.how << ": " << text;
    EXPECT_NE(text.find("Mailbox is full"), std::string::npos) << c.how << ": " << text;
  }
}

}  // namespace
}  // namespace kelv::app::reader
