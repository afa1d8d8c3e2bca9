/*
 * Checks how BODYSTRUCTURE text becomes a tree of parts, and what kind of message that tree tells
 * of. The text passes through two stages: the Tokenizer turns it into a nested value, and
 * parse_bodystructure turns that value into a BodyStructure. The parse helper runs both for
 * well-formed input; the tests of refused input run the stages themselves, to pin down which one
 * refuses.
 */
#include "core/mail/imap/protocol/bodystructure.h"

#include <gtest/gtest.h>

namespace kelv::core::mail::imap {
namespace {

// EXPECT is used because ASSERT needs a function returning void. A structure that is refused is
// reported here and comes back empty.
BodyStructure parse(std::string_view s) {
  Tokenizer t(s);
  auto v = t.value();
  EXPECT_TRUE(v.has_value()) << s;
  auto b = parse_bodystructure(*v);
  EXPECT_TRUE(b.has_value()) << s;
  return b.value_or(BodyStructure{});
}

TEST(BodyStructure, NestedMultipartWithExtensionData) {
  auto b = parse(
      "(((\"TEXT\" \"PLAIN\" (\"CHARSET\" \"iso-8859-1\") NIL NIL \"QUOTED-PRINTABLE\" 20 1 NIL NIL NIL NIL)"
      "(\"TEXT\" \"HTML\" (\"CHARSET\" \"utf-8\") NIL NIL \"BASE64\" 300 4 \"md5sum\" (\"inline\" NIL) (\"en\" \"fr\") \"loc\")"
      " \"ALTERNATIVE\" (\"BOUNDARY\" \"inner\") NIL NIL)"
      "(\"IMAGE\" \"PNG\" (\"NAME\" \"x.png\") \"<cid1>\" \"logo\" \"BASE64\" 500 NIL (\"INLINE\" (\"FILENAME\" \"x.png\")) NIL NIL)"
      " \"MIXED\" (\"BOUNDARY\" \"outer\") (\"attachment\" NIL) \"de\" NIL (\"x-ext\" 1))");
  EXPECT_TRUE(b.is_multipart());
  EXPECT_EQ(b.subtype, "MIXED");
  ASSERT_EQ(b.children.size(), 2u);
  const auto& alt = b.children[0];
  EXPECT_TRUE(alt.is_multipart());
  ASSERT_EQ(alt.children.size(), 2u);
  // The server sent "CHARSET": parameter names are looked up without regard to case, while values
  // keep the case they were sent in.
  EXPECT_EQ(alt.children[0].param("charset"), "iso-8859-1");
  EXPECT_EQ(alt.children[0].encoding, "QUOTED-PRINTABLE");
  EXPECT_EQ(alt.children[1].md5, "md5sum");
  EXPECT_EQ(alt.children[1].language, (std::vector<std::string>{"en", "fr"}));
  EXPECT_EQ(alt.children[1].location, "loc");
  EXPECT_EQ(b.children[1].id, "<cid1>");
  EXPECT_EQ(b.children[1].description, "logo");
  EXPECT_EQ(b.children[1].disposition->params[0].second, "x.png");
  EXPECT_EQ(b.disposition->type, "attachment");
  // The language may be one string or a list. A lone "de" becomes a list of one, so readers handle
  // a single form.
  EXPECT_EQ(b.language, (std::vector<std::string>{"de"}));
  // Whatever follows the location, the last field with a meaning of its own, is kept unread: here
  // the list ("x-ext" 1).
  ASSERT_EQ(b.extensions.size(), 1u);
  EXPECT_TRUE(b.extensions[0].is_list());
}

TEST(BodyStructure, AttachedMessageCarriesEnvelopeAndStructure) {
  auto b = parse(
      "(\"MESSAGE\" \"RFC822\" NIL NIL NIL \"7BIT\" 842 "
      "(NIL \"Inner\" ((NIL NIL \"x\" \"y.z\")) NIL NIL NIL NIL NIL NIL \"<in@y.z>\") "
      "(\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 12 1) 20)");
  EXPECT_TRUE(b.is_message_rfc822());
  ASSERT_TRUE(b.envelope);
  EXPECT_EQ(b.envelope->subject, "Inner");
  // The attached message's own structure becomes the only child, as a part of a multipart would.
  ASSERT_EQ(b.children.size(), 1u);
  EXPECT_EQ(b.children[0].subtype, "PLAIN");
  // The count after the nested structure belongs to the attached message as a whole; the 1 inside
  // belongs to its text part.
  EXPECT_EQ(b.lines, 20u);
}

// What the structure says of the message itself: its own parts decide, an
// attached message's parts do not (forwarding an invitation answer or a
// reaction leaves ordinary mail).
TEST(BodyStructure, KindFromTheMessagesOwnParts) {
  const std::string reply =
      "(\"TEXT\" \"CALENDAR\" (\"CHARSET\" \"utf-8\" \"METHOD\" \"REPLY\") NIL NIL \"7BIT\" 10 2)";
  const std::string reaction = "(\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 4 1 NIL (\"REACTION\" NIL) NIL NIL)";
  const std::string note = "(\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 12 1)";
  // Wraps a structure as an attached message. The envelope needs all ten fields, or the parse
  // would fail before the kind is looked at.
  auto attached = [](const std::string& inner) {
    return "(\"MESSAGE\" \"RFC822\" NIL NIL NIL \"7BIT\" 842 (NIL \"Fwd\" NIL NIL NIL NIL NIL NIL NIL \"<in@y.z>\") " +
           inner + " 20)";
  };
  struct Case {
    const char* name;
    std::string structure;
    // Nothing means ordinary mail. When both kinds are present the reaction wins, though the
    // answer comes first in that row.
    std::optional<std::string> kind;
  };
  const std::vector<Case> cases = {
      {"a calendar answer", reply, "calendar-reply"},
      {"an answer beside a note", "(" + note + reply + " \"MIXED\")", "calendar-reply"},
      {"an answer in a nested multipart", "((" + note + reply + " \"ALTERNATIVE\")" + note + " \"MIXED\")",
       "calendar-reply"},
      {"a reaction beside an answer", "(" + reply + reaction + " \"MIXED\")", "reaction"},
      {"a forwarded answer", "(" + note + attached(reply) + " \"MIXED\")", std::nullopt},
      {"a forwarded reaction", "(" + note + attached("(" + note + reaction + " \"MIXED\")") + " \"MIXED\")",
       std::nullopt},
      {"a message that is only an attached answer", attached(reply), std::nullopt},
      {"plain text", note, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(structure_kind(parse(c.structure)), c.kind) << c.name;
}

TEST(BodyStructure, RefusesMalformedStructures) {
  // In turn: fields missing after the subtype, a size that is not a number, a parameter name
  // without its value, a multipart without a subtype, and an empty list.
  for (const char* s : {"(\"TEXT\" \"PLAIN\")", "(\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" \"big\" 1)",
                        "(\"TEXT\" \"PLAIN\" (\"odd\") NIL NIL \"7BIT\" 1 1)", "((\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 1 1))",
                        "()"}) {
    Tokenizer t(s);
    auto v = t.value();
    // The tokenizer must accept the text, so that the refusal below is known to come from
    // parse_bodystructure.
    ASSERT_TRUE(v) << s;
    EXPECT_FALSE(parse_bodystructure(*v)) << s;
  }
}

TEST(BodyStructure, DepthIsBoundedByTheTokenizer) {
  std::string deep;
  for (int i = 0; i < 100; ++i) deep += "(";
  deep += "\"TEXT\" \"PLAIN\" NIL NIL NIL \"7BIT\" 1 1";
  for (int i = 0; i < 100; ++i) deep += " \"MIXED\")";
  // The 100 lists are all closed, so only the limit of 32 levels can make this fail. Stopping here
  // means the structure parser is never handed a value nested deeper than the limit.
  Tokenizer t(deep, 32);
  EXPECT_FALSE(t.value());
}

}  // namespace
}  // namespace kelv::core::mail::imap
