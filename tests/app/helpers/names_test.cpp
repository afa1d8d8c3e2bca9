/*
 * Pins down the labels and colours built from names and the comparisons made between recipient
 * lists. Most tests run a table of inputs through one helper and compare with exact UTF-8 text, a
 * colour or a list, so a changed rule shows up as the row that breaks. The helpers lean on each
 * other: a label's colour falls back to the palette colour of its key, and recipient texts are
 * reduced to bare addresses before they are compared. No state is shared between the tests.
 */
#include <gtest/gtest.h>

#include "app/helpers/names.h"
#include "app/helpers/recipients.h"

namespace kelv::app::helpers {
namespace {

// Initials come from the first and the last word, so "Abc Def de la Ghi" gives "AG". A hyphen does
// not split a word, which is why "Abc-Def Ghi" gives "AG" too. A name with nothing usable, such as
// "*** ...", hands over to the fallback, whose first character is taken even when it is a mark:
// "*x" gives "*". With neither text the result is "?".
TEST(Names, AvatarInitials) {
  using O = std::optional<std::string_view>;
  const std::tuple<O, O, const char*> cases[] = {
      {"Abc-Def Ghi", std::nullopt, "AG"},
      {"ghi", std::nullopt, "G"},
      {"Abc Def de la Ghi", std::nullopt, "AG"},
      {"*** ...", "bob", "B"},
      {std::nullopt, std::nullopt, "?"},
      {"", "", "?"},
      {"élan", std::nullopt, "É"},
      {"ßaa", std::nullopt, "SS"},
      {"\"Müller, Jürgen\"", std::nullopt, "MJ"},
      {"李 小龙", std::nullopt, "李小"},
      {"  ", "*x", "*"},
  };
  for (const auto& [name, fallback, out] : cases) {
    EXPECT_EQ(avatar_initials(name, fallback), out) << name.value_or("<none>");
  }
}

TEST(Names, CharacterFilters) {
  // One blank replaces one removed character, so the length stays the same: the closing bracket,
  // the semicolon, CR and LF leave four blanks at the end.
  EXPECT_EQ(clean_header_name_chars("Doe, \"John\" <x>;\r\n"), "Doe   John   x    ");
  EXPECT_EQ(clean_header_name_chars("Anne Marie"), "Anne Marie");
  EXPECT_EQ(clean_initials_chars("é1.x_y-z\tw"), "é1 x y-z\tw");
  EXPECT_EQ(upper_initial(std::nullopt), "");
  // Upper-casing can lengthen the text, so the result is a string and not a single character.
  EXPECT_EQ(upper_initial(U'ß'), "SS");
  EXPECT_EQ(upper_initial(U'é'), "É");
}

TEST(Names, PaletteHash) {
  // The hash is h = h * 31 + unit: 97, then 97 * 31 + 98 = 3105, then 3105 * 31 + 99 = 96354.
  EXPECT_EQ(palette_hash("abc"), 96354u);
  EXPECT_EQ(palette_color("abc"), (Rgba{0x0f, 0x76, 0x6e, 255}));
  EXPECT_EQ(palette_color(""), (Rgba{0xe1, 0x1d, 0x48, 255}));
  EXPECT_EQ(palette_color("a"), (Rgba{0x4f, 0x46, 0xe5, 255}));
  // U+1F600 counts as its two UTF-16 surrogates, 0xD83D and 0xDE00.
  EXPECT_EQ(palette_hash("\U0001F600"), 0xD83Du * 31u + 0xDE00u);
  // Wrap-around at 32 bits: the same as unsigned arithmetic over a long key.
  std::uint32_t h = 0;
  // Six 'z' still fit in 32 bits and the seventh wraps. The key is ASCII, so looping over its
  // bytes gives the same units as looping over UTF-16.
  const std::string long_key(1000, 'z');
  for (char c : long_key) h = h * 31 + static_cast<std::uint8_t>(c);
  EXPECT_EQ(palette_hash(long_key), h);
}

TEST(Names, LabelColor) {
  using O = std::optional<std::string_view>;
  const Rgba palette = palette_color("key");
  // A colour needs '#' and seven characters in all. Further '#' signs or a plus before the digits
  // are skipped, so "##12345" reads as 0x012345, while a minus, a trailing blank or a non-hex
  // digit falls back to the palette.
  const std::pair<O, Rgba> cases[] = {
      {"#1668c9", {0x16, 0x68, 0xc9, 255}},
      {"#1668C9", {0x16, 0x68, 0xc9, 255}},
      {"##12345", {0x01, 0x23, 0x45, 255}},
      {"#+12345", {0x01, 0x23, 0x45, 255}},
      {"1668c9", palette},
      {"#1668c", palette},
      {"#1668c9 ", palette},
      {"#-12345", palette},
      {"#1668g9", palette},
      {"#######", palette},
      {"#+", palette},
      {std::nullopt, palette},
  };
  for (const auto& [c, out] : cases) EXPECT_EQ(label_color(c, "key"), out) << c.value_or("<none>");
}

TEST(Names, DeviceRows) {
  // A missing name lets the second text serve as title and initial. An empty name still counts as
  // given, so the third row keeps an empty title and initial. The symbol needs the exact type
  // "phone"; "Phone" does not match.
  const std::vector<DeviceEntry> entries{
      {std::nullopt, "Linux · Firefox", {"desktop"}},
      {"éric's phone", "Android", {"mobile", "phone"}},
      {"", "Tablet", {"Phone"}},
  };
  const auto rows = device_rows(entries, "☎");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (DeviceRow{"L", "", "", "Linux · Firefox", false}));
  EXPECT_EQ(rows[1], (DeviceRow{"É", "☎", "Android", "éric's phone", false}));
  EXPECT_EQ(rows[2], (DeviceRow{"", "", "Tablet", "", false}));
}

TEST(Recipients, ReplyToAllComparisons) {
  const std::vector<std::string> addrs{"a@x.test", "b@x.test", "c@x.test"};
  EXPECT_EQ(addresses_not_in_recipients(addrs, {}), addrs);
  EXPECT_EQ(addresses_not_in_recipients(addrs, {"B <b@x.test>", " a@x.test "}),
            (std::vector<std::string>{"c@x.test"}));
  EXPECT_EQ(fewest_missing_recipients({"a@x.test"}, {{"b@x.test"}, {"a@x.test", "b@x.test"}}, addrs), 2u);
  EXPECT_EQ(fewest_missing_recipients({"a@x.test"}, {{"b@x.test"}}, addrs), 0u);
  EXPECT_TRUE(addressed_to_self({{"x@y.test"}, {"Me <me@y.test>"}}, {"me@y.test"}));
  EXPECT_FALSE(addressed_to_self({{"Me <Me@y.test>"}}, {"me@y.test"}));
  EXPECT_FALSE(addressed_to_self({{"me@y.test"}}, {}));
  // Two empty lists do not count as covered, although there is nothing missing.
  EXPECT_FALSE(recipients_covered({}, {}));
  EXPECT_TRUE(recipients_covered({"a@x.test"}, {"\"A\" <a@x.test>"}));
  EXPECT_FALSE(recipients_covered({"a@x.test", "z@x.test"}, {"a@x.test"}));
}

TEST(Recipients, StringsInList) {
  using L = std::vector<std::string>;
  struct Case {
    L a, b, want;
  };
  const Case cases[] = {
      {{"x", "y", "x"}, {"x"}, {"x", "x"}},                   // duplicates of the first list kept
      {{"x", "y"}, {}, {}},                                   // nothing to match
      {{"b@x.test", "a@x.test"}, {"a@x.test", "b@x.test"}, {"b@x.test", "a@x.test"}},  // first list's order
      {{"A@x.test", " a@x.test"}, {"a@x.test"}, {}},          // bytes, not case or spaces
  };
  for (const auto& c : cases) EXPECT_EQ(strings_in_list(c.a, c.b), c.want);
}

TEST(Recipients, TokensLabelsAndLists) {
  EXPECT_EQ(address_tokens("a@x.test, <b@x.test>;c@x.test"),
            (std::vector<std::string>{"a@x.test", "b@x.test", "c@x.test"}));
  EXPECT_EQ(address_tokens("<<d@x.test>>"), (std::vector<std::string>{"d@x.test"}));
  EXPECT_EQ(address_tokens(" ,; "), (std::vector<std::string>{}));
  EXPECT_EQ(clean_address_list({" <a@x.test> ", "<>", ""}), (std::vector<std::string>{"a@x.test"}));
  EXPECT_EQ(split_list_items(" a@x.test ,, b@x.test,", ','), (std::vector<std::string>{"a@x.test", "b@x.test"}));
  const std::vector<std::string> rec{"\"Ann\" <ann@x.test>", "bob", "<c@x.test>"};
  EXPECT_EQ(recipient_labels(rec), (std::vector<std::string>{"Ann", "bob", "c@x.test"}));
  // "bob" has no address and is dropped, so this list is shorter than the labels above and the two
  // cannot be paired by index.
  EXPECT_EQ(valid_recipient_addresses(rec), (std::vector<std::string>{"ann@x.test", "c@x.test"}));
}

// A header line names each address by its trimmed name, the address alone
// when the name is missing or blank.
TEST(Recipients, JoinedAddressLabels) {
  using core::records::EmailAddress;
  const struct {
    std::vector<EmailAddress> addresses;
    const char* line;
  } cases[] = {
      {{}, ""},
      {{{std::string("Ann"), "ann@x.test"}}, "Ann <ann@x.test>"},
      {{{std::string("  Ann Lee "), "ann@x.test"}, {std::nullopt, "bob@x.test"}}, "Ann Lee <ann@x.test>, bob@x.test"},
      {{{std::string("   "), "c@x.test"}, {std::string(""), "d@x.test"}}, "c@x.test, d@x.test"},
  };
  for (const auto& c : cases) EXPECT_EQ(joined_address_labels(c.addresses), c.line);
}

}  // namespace
}  // namespace kelv::app::helpers
