/*
 * Pins down how free-form mail address text becomes a comparable key, a display name or a verdict.
 * Normalising and bracket stripping are checked as string-to-string tables, name cleaning by
 * single calls, and the two predicates by tables of expected booleans. Each table prints its input
 * on failure, so a broken row can be found without a debugger.
 */
#include "core/mail/security/address.h"

#include <gtest/gtest.h>

namespace kelv::core::mail::security {
namespace {

TEST(Address, Normalise) {
  const std::pair<const char*, const char*> cases[] = {
      {"Alice Example <Alice@Example.ORG>", "alice@example.org"},
      {"  Bob@Example.Org ", "bob@example.org"},
      {"<a@x.org> and <B@Y.org>", "b@y.org"},
      {"x> Name <Broken", "x> name <broken"},
      {"\xC3\x89LODIE@Example.org", "\xC3\x89lodie@example.org"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_email_address(in), out) << in;

  const std::pair<const char*, const char*> ids[] = {
      {"<<id@host>>", "id@host"}, {"< id@host >", "id@host"}, {"  id@host  ", "id@host"}, {"", ""}};
  for (const auto& [in, out] : ids) EXPECT_EQ(strip_angle_brackets(in), out) << in;
}

TEST(Address, DisplayNames) {
  EXPECT_EQ(clean_display_name("  \"First   Last\"  ", "a@b.org"), "First Last");
  EXPECT_EQ(clean_display_name("A@B.ORG", "a@b.org"), std::nullopt);
  EXPECT_EQ(clean_display_name("Tab\there", "a@b.org"), "Tab here");
  EXPECT_EQ(clean_display_name(std::nullopt, "a@b.org"), std::nullopt);
  EXPECT_EQ(clean_display_name(" ' ' ", "a@b.org"), std::nullopt);
  EXPECT_EQ(clean_display_name("Bell\x07", "a@b.org"), std::nullopt);
  // The literal is split because a hex escape would otherwise take in the "b" as another digit.
  EXPECT_EQ(clean_display_name("a\x01" "b", "a@b.org"), std::nullopt);
  EXPECT_EQ(clean_display_name("''", "a@b.org"), std::nullopt);
  const std::string long_name(130, 'x');
  EXPECT_EQ(clean_display_name(long_name, "a@b.org"), std::string(120, 'x'));
  // The limit of 120 counts characters, not octets: 125 two-octet letters are cut to 120, hence
  // 240 octets.
  std::string accents;
  for (int i = 0; i < 125; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(clean_display_name(accents, "a@b.org")->size(), 240u);

  EXPECT_EQ(format_name_address("a@b.org", "Last, First"), "Last First <a@b.org>");
  EXPECT_EQ(format_name_address("a@b.org", std::nullopt), "a@b.org");
}

TEST(Address, PlausibleAndAutomated) {
  // A trailing no-break space counts against an address just as a plain space does, while a
  // semicolon is let through.
  const std::pair<const char*, bool> plausible[] = {
      {"a@b.c", true},   {"a@@b.c", false},   {"@b.c", false},    {"a@bc", false},
      {"a b@c.d", false}, {"a<b@c.d", false}, {"a,b@c.d", false}, {"\xC3\xA9t\xC3\xA9@b.c", true},
      {"a@b.c\xC2\xA0", false}, {"a;b@c.d", true}};
  for (const auto& [in, ok] : plausible) EXPECT_EQ(is_plausible_email(in), ok) << in;

  const std::pair<const char*, bool> automated[] = {
      {"No-Reply@x.org", true},       {"no_reply+tag@x.org", true}, {"Mailer-Daemon@x.org", true},
      {"ne-pas-repondre@x.org", true}, {"noreply-billing@x.org", true}, {"bounces+123@x.org", true},
      {"postmasters@x.org", false},   {"bounce-handler@x.org", true}, {"notifications-github@x.org", false},
      {"alice@x.org", false},         {"postmaster", true},          {"notification+x@y.org", true},
      {"bouncer@x.org", true},        {"post@x.org", false}};
  for (const auto& [in, yes] : automated) EXPECT_EQ(is_noreply_address(in), yes) << in;
}

}  // namespace
}  // namespace kelv::core::mail::security
