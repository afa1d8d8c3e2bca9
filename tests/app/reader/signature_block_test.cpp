// The sender's signature block of a loaded message: which body it is read
// from, and that a quoted or forwarded message's signature is not the
// sender's.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/reader/signature_block.h"

namespace kelv::app::reader {
namespace {

// An absent body and a blank one are different inputs: nullopt means the message has no such part,
// while " \n " is an HTML part with nothing to read.
struct Case {
  const char* what;
  std::optional<std::string> subject;
  std::optional<std::string> html;
  std::optional<std::string> text;
  // With nullopt the function must return no value; an empty string would fail the comparison.
  std::optional<std::string> block;
};

TEST(SignatureBlock, IsReadFromTheHtmlUnlessItIsBlankThenFromTheText) {
  // In the first case both bodies hold a signature, so the result shows which was read. Its two
  // inner blocks become two lines, and the double space in "Ann  Smith" shrinks to one. In the
  // reply, Bob's block stops before the quoted lines, so Ann's name stays out of it.
  const Case cases[] = {
      {"marked in the HTML", "Plan", "<p>Hi</p><div class=gmail_signature><div>Ann  Smith</div><div>+33 1</div></div>",
       "Hi\n-- \nnot this one", "Ann Smith\n+33 1"},
      {"the HTML has none: the text is not asked", "Plan", "<p>Hi</p>", "Hi\n-- \nAnn", std::nullopt},
      {"blank HTML: the text", "Plan", " \n ", "Hi\n-- \nAnn\nSales", "Ann\nSales"},
      {"text only", "Re: Plan", std::nullopt, "Fine.\n-- \nBob\n\n> Can we meet?\n> -- \n> Ann", "Bob"},
      {"a signature inside the quote only", "Re: Plan", std::nullopt, "Fine.\n\n> Can we meet?\n> -- \n> Ann",
       std::nullopt},
      {"the forwarded message's signature is not the sender's", "Fwd: Plan", std::nullopt,
       "---------- Forwarded message ---------\nFrom: Ann <ann@example.org>\nDate: Tue, 1 Dec 2026\n"
       "Subject: Plan\nTo: Bob <bob@example.org>\n\nThe plan.\n-- \nAnn",
       std::nullopt},
      {"no body", "Plan", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    core::records::MailDetail m;
    m.subject = c.subject;
    m.bodyHtml = c.html;
    m.bodyText = c.text;
    EXPECT_EQ(extract_signature_block(m), c.block) << c.what;
  }
}

}  // namespace
}  // namespace kelv::app::reader
