// Decision tables of the folder operations: archive choice, hidden unread
// counts, shown names of modified UTF-7 folders.
#include <gtest/gtest.h>

#include "core/mail/imap/archive.h"
#include "core/mail/imap/folder_roles.h"
#include "core/mail/imap/folders.h"
#include "core/mail/imap/protocol/mutf7.h"
#include "core/mail/imap/protocol/sequence_set.h"

namespace kelv::core::mail::imap {
namespace {

using records::Folder;
using Existing = ArchiveChoice::Existing;
using Create = ArchiveChoice::Create;
using None = ArchiveChoice::None;

// The arguments come in another order than the fields of ListEntry, so that most rows need only a
// name. A delimiter of std::nullopt and an empty one are different inputs, and the table covers
// both.
ListEntry entry(std::string name, std::vector<std::string> attrs = {}, std::optional<std::string> delim = "/") {
  return ListEntry{std::move(attrs), std::move(delim), std::move(name)};
}

// Existing carries the folder's name and a flag, false only for the Gmail row that takes the \All
// folder. Create carries the names to try, in order: with INBOX.Sent and INBOX.Trash listed,
// "INBOX.Archives" comes before "Archives"; with top-level Sent and Trash the order is turned
// round.
TEST(ArchiveChoice, Table) {
  struct Case {
    const char* name;
    std::vector<ListEntry> entries;
    bool gmail;
    ArchiveChoice want;
  } cases[] = {
      {"\\Archive over a name", {entry("INBOX"), entry("Archives"), entry("Archive", {"\\Archive"})}, false,
       {Existing{"Archive", true}}},
      {"unselectable \\Archive skipped", {entry("Old", {"\\Archive", "\\Noselect"}), entry("Archive")}, false,
       {Existing{"Archive", true}}},
      {"Gmail: the \\All folder, unmarked", {entry("INBOX"), entry("[Gmail]/All Mail", {"\\All"}), entry("Archive")},
       true, {Existing{"[Gmail]/All Mail", false}}},
      {"Gmail without \\All: nothing, never created", {entry("INBOX"), entry("Archive")}, true, {None{}}},
      {"shortest archive name", {entry("Archives 2019"), entry("Old archive"), entry("Archive")}, false,
       {Existing{"Archive", true}}},
      {"folders under the inbox", {entry("INBOX", {}, "."), entry("INBOX.Sent", {}, "."), entry("INBOX.Trash", {}, ".")},
       false, {Create{{"INBOX.Archives", "Archives"}}}},
      {"top-level folders", {entry("INBOX", {}, "/"), entry("Sent"), entry("Trash")}, false,
       {Create{{"Archives", "INBOX/Archives"}}}},
      {"inbox alone", {entry("INBOX", {}, ".")}, false, {Create{{"Archives", "INBOX.Archives"}}}},
      {"no delimiter anywhere", {entry("INBOX", {}, std::nullopt), entry("INBOX.x", {}, std::nullopt)}, false,
       {Create{{"Archives"}}}},
      {"empty delimiter", {entry("INBOX", {}, ""), entry("Sent")}, false, {Create{{"Archives"}}}},
      // Only the inbox's own delimiter places a folder under it.
      {"inbox without delimiter, others with one",
       {entry("INBOX", {}, std::nullopt), entry("Sent", {}, "."), entry("Trash", {}, "/")}, false,
       {Create{{"Archives"}}}},
      {"inbox without delimiter, all under it",
       {entry("INBOX", {}, std::nullopt), entry("INBOX.Sent", {}, std::nullopt), entry("INBOX.Trash", {}, ".")},
       false, {Create{{"Archives"}}}},
      {"no inbox listed", {entry("Sent", {}, std::nullopt), entry("Trash")}, false, {Create{{"Archives"}}}},
      {"an unselectable inbox still gives the delimiter",
       {entry("INBOX", {"\\Noselect"}, "."), entry("INBOX.Sent", {}, ".")}, false,
       {Create{{"INBOX.Archives", "Archives"}}}},
      {"the inbox is never the archive", {entry("inbox", {"\\Archive"}, "/")}, false,
       {Create{{"Archives", "INBOX/Archives"}}}},
  };
  // The raw entries go through listing_entries first, so each row covers that conversion as well
  // as the choice itself.
  for (const auto& k : cases)
    EXPECT_EQ(choose_archive_folder(listing_entries(k.entries), k.gmail), k.want) << k.name;

  // A quote inside the name must be escaped, or it would end the quoted string early. The flag
  // adds the USE clause that asks the server to mark the new folder \Archive.
  EXPECT_EQ(*archive_create_command("A\"b", true), "CREATE \"A\\\"b\" (USE (\\Archive))");
  EXPECT_EQ(*archive_create_command("Archives", false), "CREATE \"Archives\"");
  // A line end cannot stand in a quoted string: it would end the command and make "b" the start of
  // another, so no command is built.
  EXPECT_FALSE(archive_create_command("a\r\nb", false));
}

TEST(HiddenUnread, OnlyHiddenMessagesLeaveTheCount) {
  struct Case {
    const char* name;
    std::uint32_t unread;
    // Signed, unlike the other counts: the row with -9 shows that a negative value counts as zero,
    // giving 4 - 1 = 3 and not 4 + 9 - 1.
    std::int64_t cached;
    std::uint32_t uncached;
    // The unread count less both hidden counts, stopping at zero: 12 - 3 - 2 = 7, while 12 - 15 -
    // 5 must give 0 and not wrap round to a huge unsigned number.
    std::uint32_t want;
  } cases[] = {
      {"3 cached and 2 remembered hidden of 12", 12, 3, 2, 7},
      {"more hidden than unread", 12, 15, 5, 0},
      {"3 unread, 2 reactions, 2 hidden outside", 3, 2, 2, 0},
      {"nothing hidden", 12, 0, 0, 12},
      {"a negative count is ignored", 4, -9, 1, 3},
  };
  for (const auto& k : cases) {
    std::vector<Folder> folders(2);
    folders[0].name = "INBOX";
    folders[0].unread = k.unread;
    // Neither map names this folder, so its count must stay at 5 whatever is taken from the inbox.
    folders[1].name = "Other";
    folders[1].unread = 5;
    subtract_hidden_unread(folders, {{"INBOX", k.cached}}, {{"INBOX", k.uncached}});
    EXPECT_EQ(folders[0].unread, k.want) << k.name;
    EXPECT_EQ(folders[1].unread, 5u) << k.name;
  }
}

TEST(ModifiedUtf7, DecodedOnlyForShow) {
  // Each run between "&" and "-" is base64 of UTF-16 units, with "," in place of "/". "APw" gives
  // the 18 bits 000000 001111 110000: the first 16 are U+00FC and the two left over are zero. "A,"
  // gives only 12 bits, too few for one unit, so it is refused.
  const std::tuple<std::string, std::optional<std::string>> cases[] = {
      {"Entw&APw-rfe", "Entwürfe"},
      {"&ZeVnLIqe-", "日本語"},
      {"A&-B", "A&B"},
      {"&2D3cAQ-", "\xF0\x9F\x90\x81"},  // a surrogate pair (U+1F401)
      {"plain", "plain"},
      {"&APw", std::nullopt},        // never closed
      {"&AGE-", std::nullopt},       // "a" encoded
      {"&2D0-", std::nullopt},       // lone high surrogate
      {"&A,-", std::nullopt},        // leftover bits
      {"Entwürfe", std::nullopt},    // 8-bit bytes
      {"&!!-", std::nullopt},
      // Control characters, which show as nothing: raw, or encoded (NUL,
      // a line end, DEL, a C1 control).
      {"a\x01" "b", std::nullopt},
      {"&AAA-", std::nullopt},
      {"&AAo-", std::nullopt},
      {"&AH8-", std::nullopt},
      {"&AJ8-", std::nullopt},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(decode_modified_utf7(name), want) << name;
  // Where decoding gives nothing, the name is shown as it came, so the folder still has a label.
  EXPECT_EQ(display_mailbox_name("&APw"), "&APw");
  // The last level decoded; a name that does not decode, or whose last
  // level is empty, shown whole as sent.
  const std::pair<std::string, std::string> shown[] = {
      {"INBOX/Entw&APw-rfe", "Entwürfe"},
      {"Lists.&ZeVnLIqe-", "日本語"},
      {"Work/&AAA-", "Work/&AAA-"},
      {"&U/BTFw-", "&U/BTFw-"},
      {"Lists/", "Lists/"},
      {"Entw&APw-rfe.", "Entwürfe."},
      {"Lists/a\x01" "b", "Lists/a\xEF\xBF\xBD" "b"},  // as sent, its control marked
  };
  // No delimiter is passed in, and both "/" and "." end a level here. The slash in "&U/BTFw-" must
  // not split it, since the name as a whole does not decode. A trailing delimiter leaves no last
  // level, so "Entw&APw-rfe." keeps its dot but is still decoded.
  for (const auto& [name, want] : shown)
    EXPECT_EQ(default_folder_display_name(records::FolderRole::Other, name), want) << name;
}

// COPYUID pairs each source UID with its copy's, in the order of the two
// sets; an answer whose sets do not pair up names no copy.
TEST(CopyUidCode, PairsTheTwoSetsInOrder) {
  using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
  // 304,319:320 and 3956:3958 each expand to three numbers and pair up, while 1:3 against 5:6 is
  // three against two and is refused. The validity must fit 32 bits and not be zero: 4294967295 is
  // read, 4294967296 is not.
  struct Case {
    const char* code;
    std::optional<std::uint32_t> validity;  // nothing: not read
    Pairs uids;
  } const cases[] = {
      {"COPYUID 38505 304,319:320 3956:3958", 38505, {{304, 3956}, {319, 3957}, {320, 3958}}},
      {"copyuid 1 12 5", 1, {{12, 5}}},
      {"COPYUID 4294967295 7 9", 4294967295u, {{7, 9}}},
      {"COPYUID 1 1:3 5:6", std::nullopt, {}},
      {"COPYUID 0 12 5", std::nullopt, {}},
      {"COPYUID 4294967296 12 5", std::nullopt, {}},
      {"COPYUID 1 12", std::nullopt, {}},
      {"COPYUID 1 12 x", std::nullopt, {}},
      {"COPYUID 1 * 5", std::nullopt, {}},
      {"APPENDUID 1 5", std::nullopt, {}},
      {"", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto got = parse_copyuid(c.code);
    // Fatal on a mismatch, because the lines below dereference both optionals once the refused
    // codes have been passed over.
    ASSERT_EQ(got.has_value(), c.validity.has_value()) << c.code;
    if (!got) continue;
    EXPECT_EQ(got->uidvalidity, *c.validity) << c.code;
    EXPECT_EQ(got->uids, c.uids) << c.code;
  }
  const auto answer = parse_copyuid("COPYUID 9 304,319 3956,3957");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->copy_of(319), 3957u);
  // Zero stands for "no copy known"; it cannot be mistaken for a copy, as IMAP UIDs start at 1.
  EXPECT_EQ(answer->copy_of(5), 0u);
}

TEST(NumberRanges, MembershipWithoutExpanding) {
  // Unsorted, with one range written backwards: 4:1 means 1 to 4. The count is 1 + 4 + 1 + 11 + 1
  // + 1 = 19.
  auto r = NumberRanges::parse("9,4:1,5,20:30,4294967295,7");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->count(), 19u);
  for (std::uint32_t n : {1u, 4u, 5u, 7u, 9u, 20u, 25u, 30u, 4294967295u}) EXPECT_TRUE(r->contains(n)) << n;
  // Mostly the neighbours of the ranges' ends, where a comparison off by one would show: 19 and 31
  // lie just outside 20:30.
  for (std::uint32_t n : {0u, 6u, 8u, 10u, 19u, 31u, 4294967294u}) EXPECT_FALSE(r->contains(n)) << n;
  auto huge = NumberRanges::parse("1:4294967295");
  ASSERT_TRUE(huge);
  EXPECT_EQ(huge->count(), 4294967295u) << "kept as one range, never expanded";
  // Zero is refused even as the end of a range, and so is "*", which has no number until a mailbox
  // gives it one.
  for (const char* bad : {"", "0", "1:0", "3,", "*", "1:*", "a"}) EXPECT_FALSE(NumberRanges::parse(bad)) << bad;
}

}  // namespace
}  // namespace kelv::core::mail::imap
