// What the reader takes from a message's own header block: the header list
// the analyses see (the Content-* fields belong to the root part, not to
// it), the Message-ID and the subject when several headers or odd values
// compete, for the top-level message and for an attached one alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/mail/mime/parsed.h"

namespace kelv::core::mail::mime {
namespace {

struct Reading {
  std::vector<std::string> names;  // of headers(), in order
  std::optional<std::string> message_id, subject;
  std::string content_type;  // of the root part, "" without the header
};

Reading reading_of(const ParsedMessage& m) {
  Reading r;
  for (const auto& h : m.headers()) r.names.push_back(h.name);
  r.message_id = m.message_id;
  r.subject = m.subject;
  if (const Part* root = m.part(0); root && root->content_type)
    r.content_type = root->content_type->type + "/" + root->content_type->subtype.value_or("");
  return r;
}

using Names = std::vector<std::string>;

TEST(TopHeaders, ReadingsTable) {
  struct Case {
    const char* name;
    std::string headers;  // the header block, without its empty line
    Names names;
    std::optional<std::string> message_id, subject;
    std::string content_type;  // "" without the header
  };
  const Case cases[] = {
      {"Content-* fields stay with the root part",
       "From: a@example.org\nContent-Type: text/html; charset=utf-8\nSubject: s\n"
       "Content-Transfer-Encoding: 8bit\nMIME-Version: 1.0\n",
       {"From", "Subject", "MIME-Version"}, std::nullopt, "s", "text/html"},
      {"the last Message-ID wins, whatever the case of its name",
       "Message-ID: <first@example.org>\nmessage-id: <second@example.org>\n", {"Message-ID", "message-id"},
       "second@example.org", std::nullopt, ""},
      {"a Message-ID without brackets", "Message-Id: bare@example.org\n", {"Message-Id"}, "bare@example.org",
       std::nullopt, ""},
      {"an empty Message-ID", "Message-Id:\nSubject: s\n", {"Message-Id", "Subject"}, "", "s", ""},
      {"a subject in 8-bit Latin-1 is decoded by GMime", "Subject: caf\xE9 cr\xE8me\n", {"Subject"}, std::nullopt,
       "caf\xC3\xA9 cr\xC3\xA8me", ""},
      {"an 8-bit first subject gives way to GMime's reading of the last",
       "Subject: caf\xE9\nSubject: =?utf-8?q?th=C3=A9?=\n", {"Subject", "Subject"}, std::nullopt,
       "th\xC3\xA9", ""},
      {"a sound first subject is read as written", "Subject: one\nSubject: two\n", {"Subject", "Subject"},
       std::nullopt, "one", ""},
      {"an mbox line ahead of the headers",
       "From someone@example.net Mon Jan  1 00:00:00 2024\nSubject: s\nMessage-Id: <m@example.org>\n",
       {"Subject", "Message-Id"}, "m@example.org", "s", ""},
  };
  for (const auto& c : cases) {
    for (const bool attached : {false, true}) {
      const std::string own = c.headers + "\nbody\n";
      const std::string bytes =
          attached ? "Subject: outer\nContent-Type: message/rfc822\n\n" + own : own;
      auto parsed = parse_message(bytes);
      ASSERT_TRUE(parsed) << c.name;
      const ParsedMessage* m = parsed->get();
      if (attached) {
        const Part* part = m->part(0);
        ASSERT_TRUE(part && part->message) << c.name;
        m = part->message.get();
      }
      const auto r = reading_of(*m);
      const std::string where = std::string(c.name) + (attached ? " (attached)" : "");
      EXPECT_EQ(r.names, c.names) << where;
      EXPECT_EQ(r.message_id, c.message_id) << where;
      EXPECT_EQ(r.subject, c.subject) << where;
      EXPECT_EQ(r.content_type, c.content_type) << where;
    }
  }
}

}  // namespace
}  // namespace kelv::core::mail::mime
