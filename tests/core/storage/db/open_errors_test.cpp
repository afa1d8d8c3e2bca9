// Start-up failures of the store as the user reads them: a file or folder
// that refuses writes, a damaged file, and the page check run after start.
//
// Tests run as root, whom permission bits do not stop: a path is made
// unwritable with the immutable attribute (FS_IMMUTABLE_FL), which binds
// root too; as another user, plain permission bits do the same.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/lang/ui_lang.h"
#include "core/storage/db/integrity_check.h"
#include "core/storage/db/open_errors.h"
#include "core/storage/db/sqlite.h"
#include "core/storage/db/store_fixture.h"

namespace kelv::test::store {
namespace {

namespace fs = std::filesystem;
using namespace core::storage;
using ::testing::HasSubstr;
using ::testing::Not;

// Makes a file or folder refuse writes for the life of the object.
class Unwritable {
 public:
  explicit Unwritable(fs::path p) : path_(std::move(p)) {
    if (set_immutable(true)) {
      how_ = How::Immutable;
    } else if (::geteuid() != 0) {
      struct stat st{};
      ::stat(path_.c_str(), &st);
      mode_ = st.st_mode & 07777;
      if (::chmod(path_.c_str(), S_ISDIR(st.st_mode) ? 0555 : 0444) == 0) how_ = How::Mode;
    }
  }
  ~Unwritable() {
    if (how_ == How::Immutable) set_immutable(false);
    if (how_ == How::Mode) ::chmod(path_.c_str(), mode_);
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool ok() const { return how_ != How::None; }

 private:
  enum class How { None, Immutable, Mode };
  bool set_immutable(bool on) {
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
  }
  fs::path path_;
  How how_ = How::None;
  mode_t mode_ = 0;
};

constexpr std::string_view kRawTexts[] = {"malformed", "unable to open database file", "readonly database",
                                         "disk I/O error"};

void expect_users_words(const core::CoreError& e, const fs::path& named) {
  const std::string text = e.text();
  EXPECT_THAT(text, HasSubstr(named.string()));
  for (auto raw : kRawTexts) EXPECT_THAT(text, Not(HasSubstr(std::string(raw))));
}

// A new database with `sql` run in it, closed again.
fs::path db_with(const TempDir& dir, const std::string& sql) {
  const auto path = dir / "kelv-mails.sqlite";
  auto db = open_db(path);
  EXPECT_TRUE(db);
  if (db) {
    auto g = db->lock();
    auto r = g->exec(sql);
    EXPECT_TRUE(r) << r.error().text();
  }
  return path;
}

TEST(OpenErrors, UnwritableFileAndFolderAreNamed) {
  struct Case {
    const char* name;
    bool existing_db;
    bool lock_folder;  // else the database file
  };
  const Case cases[] = {
      {"read-only database file", true, false},
      {"read-only folder with a database", true, true},
      {"read-only empty folder", false, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const auto sub = dir / "data";
    fs::create_directory(sub);
    const auto path = sub / "kelv-mails.sqlite";
    if (c.existing_db) {
      ASSERT_TRUE(open_db(path)) << c.name;
    }
    const std::string before = c.existing_db ? read_file(path) : std::string();
    {
      Unwritable lock(c.lock_folder ? sub : path);
      if (!lock.ok()) GTEST_SKIP() << "no way to make a path unwritable here";
      auto r = db_open(path, kKey, {}, {});
      ASSERT_FALSE(r) << c.name << ": an unwritable store must not open as ready";
      expect_users_words(r.error(), c.lock_folder ? sub : path);
    }
    if (c.existing_db) {
      EXPECT_EQ(read_file(path), before) << c.name;
    }
    EXPECT_TRUE(db_open(path, kKey, {}, {})) << c.name << ": opens once writable again";
  }
}

// The data folder's parent refuses the folder: the parent and the reason are
// named, not the missing folder's "No such file or directory".
TEST(OpenErrors, MissingFolderUnderAnUnwritableParentNamesTheParent) {
  TempDir dir;
  const auto parent = dir / "share";
  fs::create_directory(parent);
  const auto path = parent / "app" / "kelv-mails.sqlite";
  {
    Unwritable lock(parent);
    if (!lock.ok()) GTEST_SKIP() << "no way to make a path unwritable here";
    auto r = db_open(path, kKey, {}, {});
    ASSERT_FALSE(r);
    EXPECT_THAT(r.error().text(), HasSubstr(parent.string() + " "));
    EXPECT_THAT(r.error().text(), Not(HasSubstr(std::strerror(ENOENT))));
    EXPECT_THAT(r.error().text(), HasSubstr(std::strerror(EPERM)));
  }
  EXPECT_TRUE(db_open(path, kKey, {}, {})) << "the folder is made once the parent takes it";
}

// The database and its journal files are the owner's only, new or found
// wider.
TEST(OpenErrors, StoreFilesAreOwnerOnly) {
  TempDir dir;
  const auto path = dir / "kelv-mails.sqlite";
  auto mode = [](const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 0777 : 01000u;
  };
  {
    auto db = open_db(path);
    ASSERT_TRUE(db);
    auto g = db->lock();
    ASSERT_TRUE(g->exec("CREATE TABLE t(x); INSERT INTO t VALUES (1);"));
    for (const char* s : {"", "-wal", "-shm"}) EXPECT_EQ(mode(path.string() + s), 0600u) << s;
    for (const char* s : {"", "-wal", "-shm"}) ::chmod((path.string() + s).c_str(), 0644);
  }
  ::chmod(path.c_str(), 0644);
  OpenOptions keep_journal;
  keep_journal.truncate_journal = false;
  auto again = open_db(path, kKey, keep_journal);
  ASSERT_TRUE(again);
  for (const char* s : {"", "-wal", "-shm"}) {
    if (fs::exists(path.string() + s)) {
      EXPECT_EQ(mode(path.string() + s), 0600u) << s;
    }
  }
}

// A disk without room: the user reads that it is full, not that a cable
// may be loose. The disk is a small memory file system filled to the brim.
TEST(OpenErrors, FullDiskIsNamedFull) {
  TempDir dir;
  const auto mnt = dir / "small";
  fs::create_directory(mnt);
  if (::geteuid() != 0 || ::system(("mount -t tmpfs -o size=2m tmpfs '" + mnt.string() + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "cannot mount a small file system here";
  struct Unmount {
    fs::path p;
    ~Unmount() { (void)::system(("umount '" + p.string() + "'").c_str()); }
  } unmount{mnt};
  // A store that was there before the disk filled up, without its journal
  // files (as after a clean exit).
  ASSERT_TRUE(open_db(mnt / "kelv-mails.sqlite"));
  for (const char* s : {"-wal", "-shm"}) fs::remove(mnt / (std::string("kelv-mails.sqlite") + s));
  {
    FILE* f = std::fopen((mnt / "filler").c_str(), "w");
    ASSERT_TRUE(f);
    std::string block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size() && std::fflush(f) == 0) {
    }
    std::fclose(f);
  }
  auto r = db_open(mnt / "kelv-mails.sqlite", kKey, {}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(0), text_disk_full(mnt / "kelv-mails.sqlite").render(0)) << r.error().text();
}

TEST(OpenErrors, TruncatedFileGetsTheUsersMessage) {
  TempDir dir;
  // Enough rows in the tables the open reads that cutting the file loses
  // some of them.
  const auto path = db_with(dir,
                            "INSERT INTO accounts (id, email, imap_host, imap_port, imap_security, smtp_host, smtp_port, "
                            "smtp_security, created_at) VALUES ('a', 'a@x', 'h', 1, 'ssl', 'h', 1, 'ssl', 0);"
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                            "INSERT INTO emails_cache (id, account_id, folder, uid, subject) "
                            "SELECT 'a:INBOX:' || i, 'a', 'INBOX', i, hex(randomblob(300)) FROM n");
  const auto size = fs::file_size(path);
  fs::resize_file(path, size / 3);
  const std::string before = read_file(path);
  auto r = db_open(path, kKey, {}, {});
  ASSERT_FALSE(r) << "a cut file must not open";
  expect_users_words(r.error(), path);
  EXPECT_EQ(r.error().text(0), text_db_damaged(path).render(0));
  EXPECT_EQ(read_file(path), before) << "nothing rewritten";
}

TEST(OpenErrors, LibraryCodesBecomeTheUsersMessages) {
  const fs::path path = "/data/kelv-mails.sqlite";
  struct Case {
    int code;
    std::string want;
  };
  const Case cases[] = {
      {SQLITE_CORRUPT, text_db_damaged(path).render(1)},
      {SQLITE_CANTOPEN, text_db_cannot_open(path).render(1)},
      {SQLITE_READONLY, text_file_unwritable(path, "").render(1)},
      {SQLITE_FULL, text_disk_full(path).render(1)},
      {SQLITE_IOERR, text_disk_error(path).render(1)},
  };
  for (const auto& c : cases) {
    auto e = db_open_error_for_user(sqlite_error(c.code, "raw"), path);
    EXPECT_EQ(e.text(1), c.want) << c.code;
  }
  // Busy and locked stay as they are: the opening thread waits and retries.
  auto busy = db_open_error_for_user(sqlite_error(SQLITE_BUSY, "database is locked"), path);
  EXPECT_TRUE(is_busy_or_locked(busy));
  // Each message exists in the three languages.
  for (auto text : {&text_db_damaged, &text_db_cannot_open, &text_disk_full, &text_disk_error}) {
    EXPECT_NE((*text)(path).render(0), (*text)(path).render(1));
    EXPECT_NE((*text)(path).render(1), (*text)(path).render(2));
  }
}

// A failure of the open kept while the user changes the interface language
// reads in the language it is shown in, not in the one it was made in.
TEST(OpenErrors, AKeptFailureReadsInTheLanguageOfTheMoment) {
  const fs::path path = "/data/kelv-mails.sqlite";
  struct Case {
    int code;
    std::uint8_t made_in;
    std::uint8_t read_in;
    std::string_view starts;
  };
  const Case cases[] = {
      {SQLITE_CORRUPT, 0, 1, "The database file "},
      {SQLITE_CANTOPEN, 1, 2, "Die Datenbank "},
      {SQLITE_FULL, 2, 0, "Le disque "},
  };
  for (const auto& c : cases) {
    core::lang::set_ui_lang(c.made_in);
    const auto e = db_open_error_for_user(sqlite_error(c.code, "raw"), path);
    core::lang::set_ui_lang(c.read_in);
    const std::string shown = e.text();
    core::lang::set_ui_lang(0);
    EXPECT_TRUE(shown.starts_with(c.starts)) << shown;
    EXPECT_THAT(shown, HasSubstr(path.string()));
  }
}

// A page whose authentication code fails is reported after start; the
// file is read only.
TEST(IntegrityCheck, DamagedPageIsReportedAndLeftAlone) {
  TempDir dir;
  const auto path = db_with(dir, "CREATE TABLE filler (x BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                 "SELECT i + 1 FROM n WHERE i < 200) INSERT INTO filler SELECT randomblob(1000) FROM n");
  auto clean = db_integrity_check_confirmed(path, kKey);
  ASSERT_TRUE(clean) << clean.error().text();
  EXPECT_EQ(clean->problems, 0u);

  constexpr std::size_t kPage = 4096;
  const auto pages = fs::file_size(path) / kPage;
  ASSERT_GT(pages, 40u);
  std::string bytes = read_file(path);
  const std::size_t at = (pages - 5) * kPage + 700;  // inside the filler's last pages
  bytes[at] = static_cast<char>(bytes[at] ^ 0x5a);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  auto report = db_integrity_check_confirmed(path, kKey);
  ASSERT_TRUE(report) << report.error().text();
  EXPECT_EQ(report->problems, 1u);
  ASSERT_EQ(report->details.size(), 1u);
  EXPECT_THAT(report->details[0], HasSubstr(std::to_string(pages - 4)));
  EXPECT_EQ(read_file(path), bytes) << "the check never writes";
  const std::string notice = text_integrity_notice(path, report->problems).render(1);
  EXPECT_THAT(notice, HasSubstr(path.string()));
  EXPECT_THAT(notice, HasSubstr("1 damaged page"));

  auto wrong_key = db_integrity_check(path, kOtherKey);
  EXPECT_FALSE(wrong_key && wrong_key->problems == 0) << "a wrong key never reads as a clean file";
}

}  // namespace
}  // namespace kelv::test::store
