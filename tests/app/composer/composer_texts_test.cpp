// The composer's pure pieces: recipient texts and what a typed field
// commits, attachment checks and kinds, the send delay and its notice text,
// and the encryption plan of a reply to encrypted mail.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/composer/attachments.h"
#include "app/composer/compose_draft.h"
#include "app/composer/encryption_plan.h"
#include "app/composer/recipient_input.h"
#include "app/composer/recipient_texts.h"
#include "app/composer/send_delay.h"
#include "support/temp_dir.h"

namespace kelv::app::composer {
namespace {

using Strings = std::vector<std::string>;

TEST(RecipientTexts, ParseSplitsNameAndAddress) {
  struct Case {
    const char* text;
    const char* address;
    std::optional<std::string> name;
    bool valid;
  };
  const Case cases[] = {
      {"  \"Ann Lee\" <ann@example.org> ", "ann@example.org", "Ann Lee", true},
      {"<ann@example.org>", "ann@example.org", std::nullopt, true},
      {"ann@example.org", "ann@example.org", std::nullopt, true},
      {"Bob <x>y>", "Bob <x>y>", std::nullopt, false},  // the bracket part holds a ">": taken whole
      {"A < B <b@example.org>", "b@example.org", "A < B", true},
      {"plain words", "plain words", std::nullopt, false},
  };
  for (const auto& c : cases) {
    const auto p = parse_recipient(c.text);
    EXPECT_EQ(p.address, c.address) << c.text;
    EXPECT_EQ(p.name, c.name) << c.text;
    EXPECT_EQ(p.valid, c.valid) << c.text;
  }
  // The bare address form drops the name and lowers the case, so two spellings of one mailbox
  // compare equal.
  EXPECT_EQ(recipient_address("Ann <Ann.Lee@Example.ORG>"), "ann.lee@example.org");
}

TEST(RecipientTexts, PlausibleAddresses) {
  for (const char* good : {"a@b.co", "first.last+tag@mail.example.org", "\u00e9l\u00e8ve@\u00e9cole.fr"})
    EXPECT_TRUE(is_plausible_address(good)) << good;
  // Each entry breaks a rule of its own or repeats one in another form: nothing before "@", a
  // blank, a second "@", a domain without a dot or with an empty first label, a one-letter last
  // label, or a character that serves as a separator, quote or comment in address lists.
  for (const char* bad : {"", "@b.co", "a b@c.org", "a@b@c.org", "a@example", "a@.example.org", "a@.org", "a@example.c",
                          "a@b.co;", "\"a\"@b.co", "a(b)@c.org", "a@b:c.org"})
    EXPECT_FALSE(is_plausible_address(bad)) << bad;
}

TEST(RecipientTexts, DisplayTextAndPastedLists) {
  // A name that merely repeats the address, whatever its case, is dropped so the chip does not
  // show it twice.
  EXPECT_EQ(recipient_display_text("a@b.co", "A@B.CO"), "a@b.co");
  // Quotes, commas and line breaks leave the name and runs of blanks shrink to one. The result
  // holds no comma, so joining such texts with commas and splitting them again gives the same
  // recipients.
  EXPECT_EQ(recipient_display_text("a@b.co", " Lee,\n  \"Ann\" "), "Lee Ann <a@b.co>");
  EXPECT_EQ(recipient_display_text("a@b.co", ""), "a@b.co");
  EXPECT_EQ(parse_recipient_list("\"Ann\" <a@b.co>, Bob Ray <bob@c.org>"), (Strings{"Ann <a@b.co>", "Bob Ray <bob@c.org>"}));
  EXPECT_EQ(parse_recipient_list("a@b.co; <c@d.org>,  e@f.net"), Strings{"c@d.org"}) << "bracketed addresses win";
  // The brackets here enclose two addresses, so no bracketed entry is valid and the list falls
  // back to collecting bare addresses. Brackets then count as mere separators, and all three
  // addresses are found, where the line above kept only one.
  EXPECT_EQ(parse_recipient_list("a@b.co; <c@d.org  e@f.net>,"), (Strings{"a@b.co", "c@d.org", "e@f.net"}));
}

// With a comma, semicolon or line break outside quotes, every piece before the last separator is
// committed and the rest becomes the remainder. Without one, text is committed only when it is
// complete: a valid address followed by a blank, a bracketed address, or several valid addresses
// side by side. When committed is false the remainder is empty too, although the field must keep
// its text, so committed has to be read before the remainder is used.
TEST(TypedRecipients, SeparatorsBlanksAndPastes) {
  struct Case {
    const char* typed;
    Strings commits;
    const char* remainder;
    bool committed;
  };
  const Case cases[] = {
      // Two addresses and a comma, then a partial word: two chips, the word stays.
      {"a@b.co, c@d.org, ma", {"a@b.co", "c@d.org"}, "ma", true},
      {"a@b.co;c@d.org;", {"a@b.co", "c@d.org"}, "", true},
      // The text after the last separator is trimmed at both ends.
      {"a@b.co,  Ann ", {"a@b.co"}, "Ann", true},
      {"a@b.co;\u00a0bo\u00a0", {"a@b.co"}, "bo", true},
      {"a@b.co, \u00a0", {"a@b.co"}, "", true},
      {"a@b.co\n", {"a@b.co"}, "", true},
      {" , ;", {}, "", true},
      // Each piece between separators is one recipient, trimmed, as typed.
      {"a@b.co c@d.org; <e@f.net>, x", {"a@b.co c@d.org", "<e@f.net>"}, "x", true},
      {" Ann Lee <ann@example.org> \n bob@example.org ", {"Ann Lee <ann@example.org>"}, "bob@example.org", true},
      {"Ann <ann@example.org>;", {"Ann <ann@example.org>"}, "", true},
      {"marie;", {"marie"}, "", true},
      // A valid address and a blank: one chip.
      {"a@b.co ", {"a@b.co"}, "", true},
      // Words that are not an address, then a blank: the text stays.
      {"Marie Cu ", {}, "", false},
      {"Ann Lee <ann@example.org>", {"Ann Lee <ann@example.org>"}, "", true},
      // A comma inside a quoted name cuts nothing.
      {"\"Lee, Ann\" <ann@example.org>", {"Lee Ann <ann@example.org>"}, "", true},
      {"\"Lee, Ann\" <ann@example.org>, bo", {"\"Lee, Ann\" <ann@example.org>"}, "bo", true},
      {"a@b.co c@d.org", {"a@b.co", "c@d.org"}, "", true},
      // A valid address and a word: nothing is committed.
      {"a@b.co marie", {}, "", false},
      {"a@b.co", {}, "", false},
  };
  for (const auto& c : cases) {
    const auto t = interpret_typed_text(c.typed);
    EXPECT_EQ(t.commits, c.commits) << c.typed;
    EXPECT_EQ(t.remainder, c.remainder) << c.typed;
    EXPECT_EQ(t.committed, c.committed) << c.typed;
  }
}

TEST(Attachments, KindsByLastExtension) {
  using enum app::ui::DraftFileKind;
  // Only the part after the last dot counts, in any case: backup.tar.gz is judged by "gz" and
  // photo.JPG like "jpg". A name with no dot, with nothing after the dot, or with an unlisted
  // ending falls to Other.
  const std::pair<const char*, app::ui::DraftFileKind> cases[] = {
      {"photo.JPG", Image},  {"backup.tar.gz", Archive}, {"README", Other}, {"report.pdf", Document},
      {"clip.webm", Video},  {"notes.md", Text},         {"mail.eml", Message}, {"a.", Other},
      {"x.docx", Document}, {".hidden", Other}};
  for (const auto& [name, kind] : cases) EXPECT_EQ(file_kind_of_name(name), kind) << name;
}

TEST(Attachments, ChecksFilesAndTheTotal) {
  test::TempDir dir;
  const auto full = dir.path() / "full.bin";
  std::ofstream(full).close();
  // Growing an empty file sets its size without writing the content, so a file exactly at the
  // limit costs little time, and no real disk space where the file system supports sparse files.
  std::filesystem::resize_file(full, kMaxAttachmentTotal);

  // The second argument is the number of bytes already attached. Zero plus a full-size file equals
  // the limit and is accepted, so the limit itself is still allowed.
  auto ok = check_attachment(full.string(), 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->name, "full.bin");
  EXPECT_EQ(ok->size, kMaxAttachmentTotal);
  EXPECT_EQ(ok->mime, "application/octet-stream");

  const auto one = dir.path() / "one byte.txt";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes it.
  // The byte is therefore on disk before the size is read.
  std::ofstream(one) << "x";
  auto over = check_attachment(one.string(), kMaxAttachmentTotal);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, app::ui::ComposerNoticeKind::AttachmentLimit);
  EXPECT_EQ(over.error().name, "one byte.txt");
  // The error carries the total the draft would have reached, not the size of the refused file:
  // the limit already used plus one byte.
  EXPECT_EQ(over.error().total, kMaxAttachmentTotal + 1);

  // A directory exists and can be looked up, so it needs its own refusal, apart from that of a
  // missing path.
  auto folder = check_attachment(dir.path().string(), 0);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().kind, app::ui::ComposerNoticeKind::AttachFailed);
  EXPECT_EQ(folder.error().detail, "ce n'est pas un fichier");

  auto missing = check_attachment((dir.path() / "gone.txt").string(), 0);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, app::ui::ComposerNoticeKind::AttachFailed);
  // Only the presence of a detail is required here, whereas the folder case above pins its exact
  // wording.
  EXPECT_FALSE(missing.error().detail.empty());

  if (::geteuid() != 0) {  // root reads everything
    const auto locked = dir.path() / "locked.txt";
    std::ofstream(locked) << "secret";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    auto refused = check_attachment(locked.string(), 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, app::ui::ComposerNoticeKind::AttachFailed);
  }
}

TEST(Attachments, DroppedUrls) {
  // Percent escapes are decoded and an empty host or localhost means this machine. A plain path
  // passes through unchanged, while another host or scheme gives an empty string, the sign that
  // there is no local file to attach.
  EXPECT_EQ(local_path_of_drop("file:///home/ann/My%20File.pdf"), "/home/ann/My File.pdf");
  EXPECT_EQ(local_path_of_drop("file://localhost/tmp/a.txt"), "/tmp/a.txt");
  EXPECT_EQ(local_path_of_drop("/tmp/plain.txt"), "/tmp/plain.txt");
  EXPECT_EQ(local_path_of_drop("https://example.org/a.txt"), "");
  EXPECT_EQ(local_path_of_drop("file://other-host/a.txt"), "");
}

TEST(SendDelay, PreferenceAndPreview) {
  // Only the numbers on offer are honoured. An unlisted number such as 7, the string "3", a
  // missing key and, below, missing preferences all fall back to 5 seconds.
  const std::pair<const char*, int> delays[] = {{R"({"sendDelay":0})", 0},  {R"({"sendDelay":3})", 3},
                                                {R"({"sendDelay":10})", 10}, {R"({"sendDelay":7})", 5},
                                                {R"({"sendDelay":"3"})", 5}, {R"({})", 5}};
  for (const auto& [json, seconds] : delays) EXPECT_EQ(send_delay_seconds(nlohmann::json::parse(json)), seconds) << json;
  EXPECT_EQ(send_delay_seconds(std::nullopt), 5);

  // The subject names the message; the body only stands in for a missing one.
  const struct {
    std::string body;
    std::string subject;
    std::string shown;
  } previews[] = {
      {"Hello Ana,\r\n\r\nthe plans are ready.", "Plans for Monday", "Plans for Monday"},
      {"> quoted\r\n\r\n  Second line  \r\n", "  Report  ", "Report"},
      {"> quoted\r\n\r\n  Second line  \r\n", "", "Second line"},
      {"> quoted\r\n\r\n  Second line  \r\n", "   ", "Second line"},
      {"> only quoted\n>> more", "", ""},
      {"", "", ""},
      {"Body", std::string(50, 'a'), std::string(39, 'a') + "\u2026"},
      {"Body", std::string(40, 'b'), std::string(40, 'b')},
      {std::string(50, 'c'), "", std::string(39, 'c') + "\u2026"},
  };
  // The limit is 40 characters including the ellipsis: 40 letters pass untouched, while 50 are cut
  // to 39 plus the ellipsis. A blank subject counts as missing, and the body then gives its first
  // line that is neither blank nor quoted, trimmed; a body of quotes alone gives an empty preview.
  for (const auto& p : previews) EXPECT_EQ(sending_preview(p.body, p.subject), p.shown) << p.subject << " / " << p.body;
}

TEST(EncryptionPlan, ChoosesTheSchemeOrNamesMissingKeys) {
  using core::commands::secure::SecurityReadiness;
  const Strings to{"Ann <ann@example.org>", "bob@example.org", "BOB@example.org", "carl@example.org"};
  EXPECT_EQ(encryption_plan(2, to, false, std::nullopt).state_number(), 0);
  EXPECT_EQ(encryption_plan(1, to, false, std::nullopt).state, PlanState::Pending);

  // The third argument says whether the readiness check has ended. False leaves the plan pending,
  // while true without a result means the check failed. That shares state number 4 with missing
  // keys, and the empty missing list tells the two apart.
  const auto failed = encryption_plan(0, to, true, std::nullopt);
  EXPECT_EQ(failed.state_number(), 4);
  EXPECT_TRUE(failed.missing.empty());

  SecurityReadiness r;
  r.smime = {{"carl@example.org"}, true, true};
  r.openpgp = {{"bob@example.org", "carl@example.org"}, true, true};
  auto plan = encryption_plan(1, to, true, r);
  EXPECT_EQ(plan.state, PlanState::MissingKeys);
  // The scheme lacking fewer keys is the one reported: one name for S/MIME against two for
  // OpenPGP, even with 1 passed as the first argument.
  EXPECT_EQ(plan.missing, Strings{"carl@example.org"});
  EXPECT_EQ(plan.state_number(), 4);

  r.openpgp.missing = {"ann@example.org"};
  r.smime.missing = {"bob@example.org"};
  EXPECT_EQ(encryption_plan(0, to, true, r).missing, Strings{"bob@example.org"}) << "S/MIME first on a tie";

  r.smime.missing.clear();
  r.smime.own_key = false;
  r.openpgp.missing.clear();
  // Both schemes now cover every recipient and differ only in own_key, so that alone moves the
  // choice away from S/MIME.
  plan = encryption_plan(0, to, true, r);
  EXPECT_EQ(plan.state, PlanState::Protected);
  EXPECT_EQ(plan.scheme, 1) << "the covering scheme with the sender's own key";
  EXPECT_FALSE(plan.flag);

  const auto nobody = encryption_plan(0, {}, true, r);
  EXPECT_EQ(nobody.state_number(), 3);
  // Names and case are dropped and repeats merged, so the four entries, with bob twice, give
  // three. Two lists with the same key need the same set of keys.
  EXPECT_EQ(recipients_key(to), "ann@example.org,bob@example.org,carl@example.org");
}

// A draft is saved under a whole Message-ID of its own: kept once it has
// one, else made at the sending address's domain (a bare domain would not
// be an identifier the server copy could be found by again).
TEST(DraftMessageId, KeptOrMadeWholeAtTheSendersDomain) {
  struct Case {
    const char* from;
    const char* given;
    const char* expect;  // the whole id when kept, else the domain after "@"
  } const cases[] = {
      {"ann@example.org", "r1@example.org", "r1@example.org"},
      {"ann@example.org", "", "example.org"},
      {"ann@ sub.example.org ", "", "sub.example.org"},
      {"no-at-sign", "", "kelvaran.invalid"},
      {"ann@", "", "kelvaran.invalid"},
  };
  for (const auto& c : cases) {
    auto d = new_draft("acc", c.from);
    d.message_id = c.given;
    ensure_message_id(d);
    if (*c.given != '\0') {
      EXPECT_EQ(d.message_id, c.expect) << c.from;
      continue;
    }
    const auto at = d.message_id.find('@');
    ASSERT_EQ(at, 32u) << c.from << ": " << d.message_id;
    // The first character outside lower-case hex must be the "@" itself, which proves that all 32
    // characters before it are hex digits.
    EXPECT_EQ(d.message_id.find_first_not_of("0123456789abcdef"), 32u) << d.message_id;
    // Blanks around the domain are trimmed. A sender without "@", or with nothing after it, gets a
    // name under .invalid, a top-level domain reserved so that it never belongs to a real host.
    EXPECT_EQ(d.message_id.substr(at + 1), c.expect) << c.from;
    EXPECT_EQ(reply_draft_of(d).messageId, d.message_id);
  }
}

}  // namespace
}  // namespace kelv::app::composer
