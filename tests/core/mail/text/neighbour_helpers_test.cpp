/*
 * Checks the small text helpers for mail by literal input and expected output: contact names,
 * addresses, fingerprints, MIME types, folder roles, JSON strings and host names. The tests share
 * no state and call the helpers directly, so they can run in any order. Longer lists of inputs sit
 * in local tables, whose loops print the input of a failing row.
 */
#include "core/mail/text/neighbour_helpers.h"

#include <gtest/gtest.h>

namespace kelv::core::mail::text {
namespace {

TEST(NeighbourHelpers, ContactsAndAddresses) {
  using O = std::optional<std::string>;
  EXPECT_EQ(clean_contact_name(O("  \"Jane   Doe\"  "), "j@x"), "Jane Doe");
  EXPECT_EQ(clean_contact_name(O("J@X"), "j@x"), std::nullopt);
  // The literal is split because b is a hex digit and would otherwise be read into the \x01
  // escape. A control character inside the name drops the whole name.
  EXPECT_EQ(clean_contact_name(O("a\x01" "b"), "j@x"), std::nullopt);
  EXPECT_EQ(clean_contact_name(O("''"), "j@x"), std::nullopt);
  EXPECT_EQ(clean_contact_name(std::nullopt, "j@x"), std::nullopt);
  EXPECT_EQ(clean_contact_name(O(std::string(130, 'a')), "j@x"), std::string(120, 'a'));

  EXPECT_TRUE(is_plausible_address("a@b.c"));
  EXPECT_FALSE(is_plausible_address("a@b"));
  EXPECT_FALSE(is_plausible_address("a@@b.c"));
  EXPECT_FALSE(is_plausible_address("@b.c"));
  EXPECT_FALSE(is_plausible_address("a b@c.d"));
  EXPECT_FALSE(is_plausible_address("a<b@c.d"));

  struct Case {
    std::string_view addr;
    bool want;
  };
  // Near misses fix the limits: bouncer counts just like bounces, while notifications-team and
  // post do not, although notification+x and postmaster do.
  const Case automated[] = {
      {"no-reply@x", true}, {"No_Reply+abc@x", true}, {"noreply-billing@x", true}, {"bounces+123@x", true},
      {"bouncer@x", true},  {"mailer-daemon@x", true}, {"postmaster", true},      {"notification+x@y", true},
      {"notifications-team@x", false}, {"jane@x", false}, {"post@x", false},
  };
  for (const auto& c : automated) EXPECT_EQ(is_automated_address(c.addr), c.want) << c.addr;
}

TEST(NeighbourHelpers, SmallReaders) {
  EXPECT_EQ(cert_fingerprint_text(std::string("\x01\xAB\xFF", 3)), "01:AB:FF");
  // 32 bytes give 64 hex digits and 31 colons, 95 characters in all; zero bytes count like others.
  EXPECT_EQ(cert_fingerprint_text(std::string(32, '\0')).size(), 95u);
  EXPECT_TRUE(is_emoji_token("\xF0\x9F\x91\x8D"));
  EXPECT_TRUE(is_emoji_token("\xE2\x9D\xA4\xEF\xB8\x8F"));
  EXPECT_FALSE(is_emoji_token("ok"));
  EXPECT_FALSE(is_emoji_token(std::string(17, 'a') + "\xF0\x9F\x91\x8D"));
  EXPECT_TRUE(is_disposition_notification("Content-Type: multipart/report;\r\n report-type=Disposition-Notification\r\n"));
  EXPECT_FALSE(is_disposition_notification("Content-Type: text/plain\r\n"));
  EXPECT_EQ(eml_file_name(std::string("Re: a/b   c")), "Re a b c.eml");
  EXPECT_EQ(eml_file_name(std::string(" ?? ")), "message.eml");
  EXPECT_EQ(eml_file_name(std::nullopt), "message.eml");
  // The limit of 80 holds for the name before the extension, so the result has 84 characters.
  EXPECT_EQ(eml_file_name(std::string(100, 'x')), std::string(80, 'x') + ".eml");
  EXPECT_EQ(mime_from_file_name("Report.PDF"), "application/pdf");
  EXPECT_EQ(mime_from_file_name("a.tar."), "application/octet-stream");
  EXPECT_EQ(mime_from_file_name("noext"), "application/octet-stream");
  EXPECT_EQ(mime_from_file_name("x.eml"), "message/rfc822");
  EXPECT_EQ(folder_role_by_name("INBOX"), "inbox");
  EXPECT_EQ(folder_role_by_name("Sent Items"), "sent");
  EXPECT_EQ(folder_role_by_name("[Gmail]/Drafts"), "drafts");
  EXPECT_EQ(folder_role_by_name("Junk E-mail"), "spam");
  EXPECT_EQ(folder_role_by_name("Archives"), "archive");
  // A folder below the inbox must not take the inbox role, whereas Drafts below [Gmail] keeps its
  // own.
  EXPECT_EQ(folder_role_by_name("Inbox/Sub"), "other");
  EXPECT_TRUE(is_tnef_part(" WINMAIL.DAT ", "application/octet-stream"));
  EXPECT_TRUE(is_tnef_part("x", "Application/MS-TNEF"));
  EXPECT_FALSE(is_tnef_part("winmail.dat.txt", "text/plain"));
  std::string json;
  write_json_string_array({"a", "b\"c", "\xC3\xA9"}, json);
  EXPECT_EQ(json, "[\"a\",\"b\\\"c\",\"\xC3\xA9\"]");
}

TEST(NeighbourHelpers, PublicHosts) {
  struct Case {
    std::string_view host;
    bool want;
  };
  const Case cases[] = {
      {"example.com", true}, {"8.8.8.8", true}, {"2001:db8::1", false}, {"[2606:4700::1]", true}, {"2600::1", true},
      {"0.0.0.0", false}, {"255.255.255.255", false}, {"10.1.2.3", false}, {"127.0.0.1", false},
      {"169.254.1.1", false}, {"172.16.0.1", false}, {"172.32.0.1", true}, {"192.168.1.1", false},
      {"100.64.0.1", false}, {"100.128.0.1", true}, {"::", false}, {"::1", false}, {"[fd00::1]", false},
      {"fe80::1", false}, {"localhost", false}, {"a.localhost.", false}, {"printer.local", false},
      {"db.internal", false}, {"intranet", false}, {"Example.COM.", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_public_host(c.host), c.want) << c.host;
}

}  // namespace
}  // namespace kelv::core::mail::text

namespace kelv::core::mail::text {
namespace {

TEST(NeighbourHelpers, ForwardMimeType) {
  const ContentTypeView ct{"Text", "HTML", {{"charset", "iso-8859-1"}, {"name", "x.html"}, {"format", "flowed"},
                                            {"title", "a \"b\""}, {"x y", "z"}, {"X-Tag", "a/b"}}};
  // The name parameter is dropped, and so is "x y", since a space cannot stand in a parameter
  // name. A slash is no token character, so a/b gets quotes.
  EXPECT_EQ(forward_mime_type(ct, true), "text/html; charset=utf-8; format=flowed; title=\"a \\\"b\\\"\"; X-Tag=\"a/b\"");
  EXPECT_EQ(forward_mime_type(ct, false),
            "text/html; charset=iso-8859-1; format=flowed; title=\"a \\\"b\\\"\"; X-Tag=\"a/b\"");
  EXPECT_EQ(forward_mime_type({"application", "", {}}, false), "application/octet-stream");
}

}  // namespace
}  // namespace kelv::core::mail::text
