/*
 * Runs sanitize_message_html on small bodies and checks its two renderings: html_unblocked, which
 * keeps the address of a remote image, and html, which carries data-blocked-src and a content
 * security policy. The helper with_html pairs each body with the same inline PNG, so that a cid
 * link has an attachment to resolve to.
 */
#include <gtest/gtest.h>

#include "mailview/page/message_html.h"

namespace kelv::mailview::page {
namespace {

core::records::MailDetail with_html(std::optional<std::string> html) {
  core::records::MailDetail d;
  d.bodyHtml = std::move(html);
  core::records::Attachment a;
  a.name = "logo.png";
  a.mime = "image/png";
  a.contentId = "logo@x";
  a.contentBase64 = "iVBORw0KGgo=";
  d.attachments.push_back(a);
  return d;
}

TEST(MessageHtml, NothingWithoutUsableHtml) {
  EXPECT_FALSE(sanitize_message_html(with_html(std::nullopt)));
  EXPECT_FALSE(sanitize_message_html(with_html("  \r\n\t\xe2\x80\x83 ")));  // em space too
}

// Only logo@x has an attachment, so its link becomes a data URI while cid:absent@x must stay as
// written.
TEST(MessageHtml, ResolvesStripsAndBlocks) {
  auto p = sanitize_message_html(with_html(
      "<p onclick='x()'>Bonjour</p><img src='cid:logo@x'><img src='cid:absent@x'>"
      "<script>alert(1)</script><img src='https://tracker.example/p.gif'>"));
  ASSERT_TRUE(p);
  EXPECT_TRUE(p->remote_blocked);
  EXPECT_NE(p->html_unblocked.find("data:image/png;base64,iVBORw0KGgo="), std::string::npos);
  EXPECT_NE(p->html_unblocked.find("cid:absent@x"), std::string::npos);
  EXPECT_EQ(p->html_unblocked.find("alert"), std::string::npos);
  EXPECT_EQ(p->html_unblocked.find("onclick"), std::string::npos);
  EXPECT_NE(p->html_unblocked.find("https://tracker.example/p.gif"), std::string::npos);
  EXPECT_NE(p->html.find("data-blocked-src"), std::string::npos);
  EXPECT_NE(p->html.find("Content-Security-Policy"), std::string::npos);

  auto plain = sanitize_message_html(with_html("<p>Rien de distant</p>"));
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->remote_blocked);
}

}  // namespace
}  // namespace kelv::mailview::page
