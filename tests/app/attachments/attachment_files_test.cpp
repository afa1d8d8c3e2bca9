// The files of a received message: which attachments the list shows, which
// types open without asking, the private copy handed to the opener and the
// sweep of copies left by earlier runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "app/attachments/attachment_files.h"
#include "app/attachments/attachment_handlers.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace kelv::app::attachments;
using kelv::core::records::Attachment;
using kelv::core::records::MailDetail;

Attachment file(std::string name, std::string mime, std::optional<std::string> cid = std::nullopt) {
  Attachment a;
  a.name = std::move(name);
  a.mime = std::move(mime);
  a.contentId = std::move(cid);
  return a;
}

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ListedAttachmentPositions, HidesBodyImagesCalendarFilesAndTransferPackages) {
  MailDetail d;
  d.attachments = {file("logo.png", "image/png", "<LOGO@Example.ORG>"), file("report.pdf", "application/pdf"),
                   file("invite.ics", "text/calendar"), file("Secret.KVPF", "application/octet-stream"),
                   file("other.png", "image/png", "<other@x>")};
  // Without an HTML body nothing is shown in place, and without an
  // invitation the calendar file is an ordinary file.
  EXPECT_EQ(visible_attachment_indices(d), (std::vector<std::size_t>{0, 1, 2, 4}));
  d.bodyHtml = R"(<p><IMG SRC="CID:logo@example.org">, <img src='cid:missing'></p>)";
  d.calendar.emplace();
  EXPECT_EQ(visible_attachment_indices(d), (std::vector<std::size_t>{1, 4}));
  // A reference ends at '>' or ',' as well as at a quote.
  d.bodyHtml = "see cid:other@x>, and cid:logo@example.org,";
  EXPECT_EQ(visible_attachment_indices(d), (std::vector<std::size_t>{1}));
}

// Read in one pass without a lower-cased copy of the body: each colon with
// "cid" before it, in any case, starts a reference.
TEST(InlineContentIds, EveryReferenceIsReadWithoutRegardToCaseToItsEnd) {
  struct Case {
    const char* html;
    std::set<std::string> ids;
  };
  const Case cases[] = {
      {"cid:first", {"first"}},
      {"<img src=\"CiD:Mixed@Example.ORG\">", {"mixed@example.org"}},
      {"a:b::c cid:x:y 'cid:z'", {"x:y", "z"}},
      {"no reference: here, nor in id:x or acid", {}},
      {"ci", {}},
      {"cid:", {""}},
      {"cid:angle>, cid:tab\there", {"angle", "tab"}},
  };
  for (const Case& c : cases) EXPECT_EQ(inline_content_ids(c.html), c.ids) << c.html;
}

TEST(DirectOpening, OnlyKnownDocumentTypesOpenWithoutAsking) {
  struct Case {
    const char* name;
    bool opens;
  };
  for (const auto& c : {Case{"report.pdf", true}, Case{"Photo.JPG", true}, Case{"notes.txt", true},
                        Case{"archive.tar.gz", true}, Case{"SETUP.EXE", false}, Case{"run.sh", false},
                        Case{"page.html", false}, Case{"macro.docm", false}, Case{".bashrc", false},
                        Case{"README", false}, Case{"report.pdf.", false}, Case{"launcher.desktop", false},
                        Case{"unknown.xyz", false}}) {
    EXPECT_EQ(opens_without_asking(c.name), c.opens) << c.name;
  }
}

TEST(RiskyTypes, ProgramsScriptsAndLaunchersAreOnlySaved) {
  struct Case {
    const char* name;
    bool risky;
  };
  for (const auto& c : {Case{"SETUP.EXE", true}, Case{"run.sh", true}, Case{"tool.Py", true},
                        Case{"launcher.desktop", true}, Case{"Tool.AppImage", true}, Case{"deploy.PS1", true},
                        Case{"mod.psm1", true}, Case{"flow.workflow", true}, Case{"pkg.deb", true},
                        Case{"report.pdf.exe", true}, Case{"page.html", false}, Case{"report.pdf", false},
                        Case{"archive.tar.gz", false}, Case{"setup.exe.txt", false}, Case{"exe", false},
                        Case{"program.", false}, Case{".bashrc", false}, Case{"notes.bash", true},
                        Case{"x.jsx", false}, Case{"x.j", false}}) {
    EXPECT_EQ(is_risky_file_type(c.name), c.risky) << c.name;
  }
}

TEST(AttachmentKind, FromTypeThenExtension) {
  EXPECT_EQ(attachment_kind("x.bin", "application/pdf"), 1);
  EXPECT_EQ(attachment_kind("photo.heic", "application/octet-stream"), 2);
  EXPECT_EQ(attachment_kind("sheet.xlsx", ""), 4);
  EXPECT_EQ(attachment_kind("song", "audio/ogg"), 7);
  EXPECT_EQ(attachment_kind("invite", "text/calendar"), 10);
  EXPECT_EQ(attachment_kind("blob", "application/octet-stream"), 0);
  EXPECT_TRUE(is_previewable("Report.PDF", "application/octet-stream"));
  EXPECT_FALSE(is_previewable("photo.png", "image/png"));
  // Attached messages are shown by the program: by type, parsed form or
  // file name; a message's headers alone in text are not one.
  EXPECT_TRUE(is_attached_message(file("x", "Message/RFC822")));
  EXPECT_TRUE(is_attached_message(file("x", "message/global")));
  EXPECT_TRUE(is_attached_message(file("Forwarded.EML", "application/octet-stream")));
  Attachment parsed = file("x", "application/octet-stream");
  parsed.message.emplace();
  EXPECT_TRUE(is_attached_message(parsed));
  EXPECT_FALSE(is_attached_message(file("headers.txt", "text/rfc822-headers")));
  EXPECT_FALSE(is_attached_message(file("mail.eml.exe", "application/octet-stream")));
}

// The rows are tried in order, each by extension or by type: a picture's
// type wins over an archive's extension, and a type naming a zip file
// makes an archive of a file whose extension no row above the archive's
// names, also of one a later row names.
TEST(AttachmentKind, EachRowByExtensionOrTypeInTableOrder) {
  struct Case {
    const char* name;
    const char* mime;
    int kind;
  };
  for (const auto& c : {Case{"archive.zip", "image/png", 2}, Case{"data.bin", "application/zip", 6},
                        Case{"data.bin", "application/x-compressed", 6}, Case{"backup", "application/gzip", 6},
                        Case{"clip.mov", "audio/mpeg", 7}, Case{"notes.txt", "video/mp4", 8},
                        Case{"report.docx", "application/zip", 6}, Case{"photo.JPG", "application/octet-stream", 2},
                        Case{"notes", "text/plain", 9}, Case{"table.csv", "text/csv", 4}, Case{"notes.txt", "application/x-compressed", 6},
                        Case{"invite.bin", "TEXT/CALENDAR", 10}, Case{"paper.pdf", "application/zip", 1},
                        Case{"song.FLAC", "", 7}, Case{"deck.key", "", 5}, Case{"notes.pages", "", 3},
                        // Outside the table: the type alone decides, a zip
                        // type making an archive.
                        Case{"cover.avif", "application/octet-stream", 0}, Case{"voice.opus", "", 0},
                        Case{"book.epub", "application/zip", 6}, Case{"invite", "application/ics", 0}}) {
    EXPECT_EQ(attachment_kind(c.name, c.mime), c.kind) << c.name << " " << c.mime;
  }
}

TEST(Decoding, AcceptsMimeLineBreaksAndRefusesNonsense) {
  EXPECT_EQ(decode_attachment("aGVsbG8g\r\nd29ybGQ=\r\n").value(), bytes_of("hello world"));
  EXPECT_FALSE(decode_attachment("not base64!").has_value());
}

class NullSink : public kelv::shim::EventSink {
 public:
  void dispatch(std::string_view, kelv::shim::EventPayload) override {}
};

// The attachment's text, read on a runtime of the test's own.
kelv::core::Result<std::string> content_of(kelv::shim::AppHandle handle, std::optional<std::string> inline_content) {
  boost::asio::io_context io;
  std::optional<kelv::core::Result<std::string>> out;
  boost::asio::co_spawn(
      io, [&]() -> boost::asio::awaitable<void> {
        out = co_await attachment_base64(handle, "acct", "INBOX", 7, 0, "notes.txt", inline_content);
      },
      boost::asio::detached);
  io.run();
  return std::move(out).value();
}

// A detail that carries the content needs no core; without it the core's
// state is asked for, and a program that never registered it stops.
TEST(AttachmentContentDeathTest, InlineContentNeedsNoCoreAndAMissingCoreStops) {
  const auto bare = kelv::shim::AppHandle::create(std::make_shared<NullSink>());
  EXPECT_EQ(content_of(bare, std::string("aGVsbG8=")).value(), "aGVsbG8=");
  EXPECT_DEATH((void)content_of(bare, std::nullopt), "state\\(\\) appelé avant manage\\(\\) pour .*AppState");
}

TEST(PrivateCopy, IsAlone0700DirectoryWithA0600FileOfASafeName) {
  kelv::test::TempDir tmp;
  auto first = write_private_copy("..\\..\\evil<name>.sh", bytes_of("#!/bin/sh\n"), tmp.path());
  ASSERT_TRUE(first) << first.error();
  const fs::path path = *first;
  EXPECT_EQ(path.filename(), "evil_name_.sh");
  EXPECT_TRUE(path.parent_path().filename().string().starts_with("kelvaran-pj-" + std::to_string(::getpid()) + "-"));
  struct stat dir {};
  struct stat f {};
  ASSERT_EQ(::stat(path.parent_path().c_str(), &dir), 0);
  ASSERT_EQ(::stat(path.c_str(), &f), 0);
  EXPECT_EQ(dir.st_mode & 07777, 0700U);
  EXPECT_EQ(f.st_mode & 07777, 0600U);
  // Two copies of one name never share a directory.
  auto second = write_private_copy("evil<name>.sh", bytes_of("x"), tmp.path());
  ASSERT_TRUE(second);
  EXPECT_NE(fs::path(*second).parent_path(), path.parent_path());
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "#!/bin/sh\n");
}

// The directory is named by the process and the clock in nanoseconds (0
// before 1970); a second open in the same nanosecond fails with the
// creation error and writes nothing into the first one's directory.
TEST(PrivateCopy, DirectoryIsNamedByTheClockAndNeverReused) {
  kelv::test::TempDir tmp;
  const std::string pid = std::to_string(::getpid());
  const auto at = std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'700'000'000'123'456'789));
  auto first = write_private_copy("a.txt", bytes_of("one"), tmp.path(), at);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(fs::path(*first).parent_path(), tmp / ("kelvaran-pj-" + pid + "-1700000000123456789"));
  auto again = write_private_copy("b.txt", bytes_of("two"), tmp.path(), at);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), std::strerror(EEXIST));
  EXPECT_FALSE(fs::exists(fs::path(*first).parent_path() / "b.txt"));
  const auto before_1970 = std::chrono::system_clock::time_point(-std::chrono::seconds(5));
  auto early = write_private_copy("a.txt", bytes_of("x"), tmp.path(), before_1970);
  ASSERT_TRUE(early) << early.error();
  EXPECT_EQ(fs::path(*early).parent_path(), tmp / ("kelvaran-pj-" + pid + "-0"));
}

TEST(PrivateCopy, OpenerFailureIsReportedAndNamesOnlyTheCopy) {
  kelv::test::TempDir tmp;
  std::vector<std::string> asked;
  auto ok = open_bytes_externally("a.pdf", bytes_of("%PDF"), tmp.path(), [&](const std::string& p) {
    asked.push_back(p);
    return std::optional<std::string>();
  });
  ASSERT_TRUE(ok);
  EXPECT_EQ(asked, std::vector<std::string>{*ok});
  auto failed = open_bytes_externally("a.pdf", bytes_of("%PDF"), tmp.path(),
                                      [](const std::string&) { return std::optional<std::string>("no opener"); });
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "no opener");
  auto missing_root = write_private_copy("a.pdf", bytes_of("x"), "/proc/no-such-dir");
  EXPECT_FALSE(missing_root);
}

// An opener that cannot be started is reported with the system's own words.
TEST(PrivateCopy, AnOpenerThatCannotStartGivesTheSystemsReason) {
  kelv::test::TempDir empty;
  kelv::test::EnvGuard env;
  env.set("PATH", empty.path().string());
  const auto failed = start_desktop_opener((empty / "a.pdf").string());
  ASSERT_TRUE(failed);
  EXPECT_NE(failed->find(std::strerror(ENOENT)), std::string::npos) << *failed;
}

TEST(Sweep, RemovesOnlyOldCopiesOfOtherRunsWithoutFollowingLinks) {
  kelv::test::TempDir tmp;
  const auto now = std::chrono::system_clock::now();
  auto make = [&](const std::string& name, std::chrono::seconds age) {
    const fs::path dir = tmp / name;
    fs::create_directories(dir / "inner");
    std::ofstream(dir / "inner" / "f.txt") << "x";
    std::ofstream(dir / "doc.pdf") << "x";
    const auto when = std::chrono::system_clock::to_time_t(now - age);
    struct timespec times[2] = {{when, 0}, {when, 0}};
    ::utimensat(AT_FDCWD, dir.c_str(), times, 0);
    return dir;
  };
  const auto old_other = make("kelvaran-pj-99999-abc", std::chrono::hours(7));
  const auto exactly = make("kelvaran-pj-99998-abc", std::chrono::seconds(21600));
  const auto fresh = make("kelvaran-pj-99997-abc", std::chrono::hours(1));
  const auto own = make("kelvaran-pj-4242-abc", std::chrono::hours(9));
  const auto unrelated = make("other-dir", std::chrono::hours(9));
  // A link with the prefix to a directory elsewhere: never followed.
  const auto target = make("keep-me", std::chrono::hours(9));
  fs::create_directory_symlink(target, tmp / "kelvaran-pj-1-link");
  const auto when = std::chrono::system_clock::to_time_t(now - std::chrono::hours(9));
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, (tmp / "kelvaran-pj-1-link").c_str(), times, AT_SYMLINK_NOFOLLOW);

  // The prefix alone is a name of the kind too, and an old file or link
  // goes by itself.
  const auto bare = make("kelvaran-pj-", std::chrono::hours(8));
  std::ofstream(tmp / "kelvaran-pj-7-file") << "x";
  ::utimensat(AT_FDCWD, (tmp / "kelvaran-pj-7-file").c_str(), times, 0);

  EXPECT_EQ(sweep_leftover_copies(tmp.path(), now, 4242), 4U);
  for (const auto& gone : {old_other, bare, tmp / "kelvaran-pj-7-file"}) EXPECT_FALSE(fs::exists(gone)) << gone;
  for (const auto& kept : {exactly, fresh, own, unrelated, target}) EXPECT_TRUE(fs::exists(kept)) << kept;
  // The link is removed, never followed: what it pointed to stays whole.
  EXPECT_FALSE(fs::is_symlink(tmp / "kelvaran-pj-1-link"));
  EXPECT_TRUE(fs::exists(target / "inner" / "f.txt"));
  EXPECT_EQ(sweep_leftover_copies("/proc/no-such-dir", now, 1), 0U);
}

}  // namespace
