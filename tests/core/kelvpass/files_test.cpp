// The files of a package: content types, listing and extraction of hostile
// archives and names, which never reach outside the chosen folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "core/kelvpass/files.h"
#include "core/kelvpass/header.h"
#include "fixtures.h"

using namespace kelv::test::kelvpass;

namespace {

// Takes the checksums from the very tar that is packed, so a refusal in these tests comes from the
// entries and not from a checksum mismatch. The same person is sender and recipient, which lets
// one identity seal and open the package.
Bytes archive_package(const Person& p, const std::vector<Entry>& entries) {
  const Bytes tar = make_archive(entries);
  auto m = manifest_for("payload.tar", true);
  m.payload.checksums = kp::payload_checksums(tar);
  return package_of(m, tar, {p}, p);
}

}  // namespace

TEST(TransferFiles, ContentTypeByExtension) {
  struct Case {
    std::string_view name;
    std::string_view type;
    bool preview;
  };
  // What follows the last dot decides, in any letter case: "archive.tar.gz" is judged by "gz" and
  // gets the general type. A name without a dot is taken as the extension itself, so "md" is
  // Markdown while "Makefile" is unknown. Spaces are not trimmed, hence " txt" is not "txt".
  const Case cases[] = {
      {"Report.PDF", "application/pdf", true},      {"archive.tar.gz", "application/octet-stream", false},
      {"Makefile", "application/octet-stream", false}, {"md", "text/markdown", true},
      {"name.", "application/octet-stream", false}, {"a.JSON", "application/json", true},
      {"p.svg", "image/svg+xml", true},             {"x.yaml", "text/plain", true},
      {"x. txt", "application/octet-stream", false},
  };
  for (const auto& c : cases) EXPECT_EQ(kp::content_type_for_name(c.name), (kp::ContentType{c.type, c.preview})) << c.name;
}

TEST(TransferFiles, HostileArchiveEntriesStayInsideTheFolder) {
  const auto p = person("p@example.org");
  ScratchDir outside;
  ScratchDir work;
  // Not created here: the extraction has to make the folder itself. Its parent is a scratch folder
  // too, so an entry that climbs one level up would show there.
  const auto folder = work.path() / "out";
  // Covers climbing paths, an absolute path, both kinds of link, a device and a file with setuid
  // and setgid bits, next to one harmless entry.
  const std::vector<Entry> entries = {
      {"docs/a.txt", "A"},
      {"../escape.txt", "no"},
      {"docs/../../escape2.txt", "no"},
      {"/abs.txt", "abs"},
      {"link", "", AE_IFLNK, 0777, outside.path().string()},
      {"hard", "", AE_IFREG, 0644, "docs/a.txt"},
      {"dev", "", AE_IFCHR, 0644},
      {"suid.sh", "#!/bin/sh\n", AE_IFREG, 06755},
  };
  const Bytes pkg = archive_package(p, entries);

  auto listing = kp::list_package_files(pkg, {p.id}, {});
  ASSERT_TRUE(listing) << listing.error().text(1);
  std::vector<std::string> names;
  for (const auto& f : listing->files) names.push_back(f.name);
  // Directory parts dropped; links and devices are not files.
  EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "escape.txt", "escape2.txt", "abs.txt", "suid.sh"}));

  // The call succeeds in spite of the hostile entries. They are passed over or made harmless one
  // by one, and the usable files are still written.
  auto info = kp::extract_package_to_folder(pkg, folder, {p.id}, {});
  ASSERT_TRUE(info) << info.error().text(1);
  EXPECT_EQ(read_text(folder / "docs/a.txt"), "A");
  // The leading slash is dropped, so the absolute path lands inside the folder.
  EXPECT_EQ(read_text(folder / "abs.txt"), "abs");
  EXPECT_FALSE(std::filesystem::exists(work.path() / "escape.txt"));
  EXPECT_FALSE(std::filesystem::exists(work.path() / "escape2.txt"));
  // An entry with ".." that would leave the folder is skipped, not moved to its last component.
  // The listing above still shows it under that short name.
  EXPECT_FALSE(std::filesystem::exists(folder / "escape.txt"));
  // Asks for the status of the link itself. A plain exists() follows links and would miss one
  // whose target is gone.
  for (const char* never : {"link", "hard", "dev"})
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(folder / never))) << never;
  struct stat st {};
  ASSERT_EQ(::stat((folder / "suid.sh").c_str(), &st), 0);
  // The mask covers the setuid, setgid and sticky bits. The entry was sent with mode 06755, so the
  // first two must have been cleared.
  EXPECT_EQ(st.st_mode & 07000, 0u);
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
}

TEST(TransferFiles, LinksPlantedInTheFolderAreNeverFollowed) {
  const auto p = person("p@example.org");
  ScratchDir outside;
  // Stands for a file of the user outside the folder; its content is checked after each extraction
  // over a planted link.
  const auto target = outside.write("victim.txt", "keep me");
  ScratchDir work;
  const auto folder = work.path() / "out";
  std::filesystem::create_directories(folder);
  // A link at a file's place is replaced, not written through; a link at a
  // folder's place stops the unpacking.
  std::filesystem::create_symlink(target, folder / "a.txt");
  ASSERT_TRUE(kp::extract_package_to_folder(archive_package(p, {{"a.txt", "new"}, {"b.txt", "b"}}), folder, {p.id},
                                            {}));
  // Opening a.txt for writing in place would have followed the link and overwritten this file.
  EXPECT_EQ(read_text(target), "keep me");
  EXPECT_FALSE(std::filesystem::is_symlink(folder / "a.txt"));
  EXPECT_EQ(read_text(folder / "a.txt"), "new");
  // A hard link planted at the place is replaced as well.
  std::filesystem::remove(folder / "b.txt");
  // The earlier b.txt had to go first, since a link cannot be created over an existing name. Both
  // scratch folders lie under the same temporary directory, as a hard link needs one file system.
  std::filesystem::create_hard_link(target, folder / "b.txt");
  ASSERT_TRUE(kp::extract_package_to_folder(archive_package(p, {{"b.txt", "changed"}, {"c.txt", "c"}}), folder,
                                            {p.id}, {}));
  // Both names share one file on disk, so truncating b.txt in place would change the victim too.
  // The old name has to be unlinked and a new file made.
  EXPECT_EQ(read_text(target), "keep me");
  EXPECT_EQ(read_text(folder / "b.txt"), "changed");

  // Now the link stands where the archive expects a folder, and docs/x.txt would be written
  // through it into the outside folder.
  std::filesystem::create_symlink(outside.path(), folder / "docs");
  auto r = kp::extract_package_to_folder(archive_package(p, {{"docs/x.txt", "x"}, {"y.txt", "y"}}), folder, {p.id},
                                         {});
  // A link in the place of a folder fails the whole extraction, whereas an entry with ".." is
  // merely skipped.
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text(1).starts_with("tar extraction: trying to unpack outside of destination path: "))
      << r.error().text(1);
  EXPECT_FALSE(std::filesystem::exists(outside.path() / "x.txt"));
}

TEST(TransferFiles, SingleFileNamesKeepOnlyTheirLastComponent) {
  const auto p = person("p@example.org");
  const Bytes data = bytes_of("payload");
  struct Case {
    std::string sent;
    std::string written;
  };
  // A last component with nothing usable left is saved under
  // "attachment", as a mail attachment would be.
  const Case cases[] = {{"/tmp/x", "x"},      {"../x", "x"},      {"a\\b\\c.txt", "c.txt"},
                        {"...", "attachment"}, {"x\u202e.txt", "x.txt"}};
  // A backslash separates folders just as a slash does, so "a\b\c.txt" gives "c.txt". The
  // invisible direction mark U+202E, which can make a name display in a misleading order, is
  // removed.
  for (const auto& c : cases) {
    ScratchDir work;
    auto m = manifest_for(c.sent, false);
    auto r = kp::extract_package_to_folder(package_of(m, data, {p}, p), work.path() / "out", {p.id}, {});
    ASSERT_TRUE(r) << c.sent << ": " << r.error().text(1);
    EXPECT_EQ(read_text(work.path() / "out" / c.written), "payload") << c.sent;
    // The one entry is the folder "out" itself, so nothing was written beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(work.path()), {}), 1) << c.sent;
  }
  // A name that ends on no file is refused, and nothing is written.
  for (const std::string sent : {"", "..", "/", "a/..", "./"}) {
    ScratchDir work;
    auto r = kp::extract_package_to_folder(package_of(manifest_for(sent, false), data, {p}, p), work.path() / "out",
                                           {p.id}, {});
    ASSERT_FALSE(r) << sent;
    EXPECT_EQ(r.error().text(1), "writing file: the name sent names no file") << sent;
    // The folder has been created by the time the name is refused: is_empty throws for a path that
    // does not exist.
    EXPECT_TRUE(std::filesystem::is_empty(work.path() / "out")) << sent;
  }
}

TEST(TransferFiles, ExtractingTwiceReplacesTheFiles) {
  const auto p = person("p@example.org");
  ScratchDir work;
  // The second pass meets the folder d and both files from the first, and must succeed all the
  // same.
  for (std::string content : {"first", "second"})
    ASSERT_TRUE(kp::extract_package_to_folder(archive_package(p, {{"d/f.txt", content}, {"g.txt", content}}),
                                              work.path(), {p.id}, {}));
  EXPECT_EQ(read_text(work.path() / "d/f.txt"), "second");
  EXPECT_EQ(read_text(work.path() / "g.txt"), "second");
}

TEST(TransferFiles, TheCeilingHoldsForAllEntriesTogether) {
  const auto p = person("p@example.org");
  // One part is 614,400 bytes, below the ceiling of 1,048,576 set below; two make 1,228,800 and
  // exceed it. A limit applied to each entry separately would let this archive through.
  const std::string part(600 * 1024, 'z');
  const Bytes pkg = archive_package(p, {{"a.bin", part}, {"b.bin", part}});
  kp::OpenOptions small;
  small.max_payload = 1 << 20;
  // Listing has to respect the ceiling as well, although it writes no files.
  auto listing = kp::list_package_files(pkg, {p.id}, small);
  ASSERT_FALSE(listing);
  EXPECT_TRUE(listing.error().text(1).starts_with("reading tar entry: ")) << listing.error().text(1);
  ScratchDir work;
  auto r = kp::extract_package_to_folder(pkg, work.path(), {p.id}, small);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().text(1).starts_with("tar extraction: ")) << r.error().text(1);
  // With the default options the same package lists without error, which shows that the ceiling
  // caused the refusals.
  EXPECT_TRUE(kp::list_package_files(pkg, {p.id}, {}));
}
