// Transfer packages built to exhaust the receiver: a payload of a few
// kilobytes that decompresses to half a gigabyte, and an archive of a
// hundred thousand entries. Each is refused with its reason, with the
// process under its memory ceiling; an archive at the entry budget opens.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/kelvpass/files.h"
#include "core/kelvpass/fixtures.h"
#include "core/kelvpass/header.h"
#include "core/kelvpass/reader.h"
#include "support/peak_memory.h"

using namespace kelv::test::kelvpass;

namespace {

constexpr std::size_t kCeilingMib = 400;

// A ustar archive of `count` empty files, all in one folder.
Bytes empty_files(std::size_t count) {
  Bytes out((count + 2) * 512, 0);
  for (std::size_t i = 0; i < count; ++i) {
    char* h = reinterpret_cast<char*>(out.data() + i * 512);
    std::snprintf(h, 100, "many/f%07zu", i);
    std::memcpy(h + 100, "0000644", 8);
    std::memcpy(h + 108, "0000000", 8);
    std::memcpy(h + 116, "0000000", 8);
    std::memcpy(h + 124, "00000000000", 12);
    std::memcpy(h + 136, "00000000000", 12);
    h[156] = '0';
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (int k = 0; k < 512; ++k) sum += static_cast<unsigned char>(h[k]);
    std::snprintf(h + 148, 8, "%06o", sum);
  }
  return out;
}

Bytes tar_package(const Person& p, std::size_t count) {
  const Bytes tar = empty_files(count);
  auto m = manifest_for("payload.tar", true);
  m.payload.checksums = kp::payload_checksums(tar);
  return package_of(m, tar, {p}, p);
}

}  // namespace

TEST(HostileTransferPackage, APayloadThatGrowsAThousandfoldIsRefused) {
  const auto p = person("p@example.org");
  Bytes pkg;
  {
    const Bytes zeros(std::size_t{512} << 20, 0);
    pkg = package_of(manifest_for("zeros.bin", false), zeros, {p}, p);
  }
  ASSERT_LT(pkg.size(), 256u * 1024);
  kelv::test::PeakMemory peak;
  auto r = kp::open_package(pkg, {p.id}, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(1), "the package's content decompresses to more than 1000 times its size");
  EXPECT_EQ(r.error().text(0), "le contenu du paquet se décompresse en plus de 1000 fois sa taille");
  auto listing = kp::list_package_files(pkg, {p.id}, {});
  ASSERT_FALSE(listing);
  EXPECT_EQ(listing.error().text(1), r.error().text(1));
  if (kelv::test::kMemoryFiguresMeaningful) {
    EXPECT_LE(peak.mib(), kCeilingMib);
  }
  std::printf("half a gigabyte of zeros in %zu KB: peak %zu MiB\n", pkg.size() / 1024, peak.mib());

  // Below the floor any ratio goes: a hundred megabytes of zeros open.
  const Bytes hundred(std::size_t{100} << 20, 0);
  auto small = kp::list_package_files(package_of(manifest_for("zeros.bin", false), hundred, {p}, p), {p.id}, {});
  ASSERT_TRUE(small) << small.error().text(1);
  ASSERT_EQ(small->files.size(), 1u);
  EXPECT_EQ(small->files[0].data.size(), hundred.size());
}

TEST(HostileTransferPackage, ArchivesPastTheEntryBudgetAreRefused) {
  const auto p = person("p@example.org");
  struct Case {
    std::size_t entries;
    bool opens;
  };
  for (const Case c : {Case{100'000, false}, Case{kp::kMaxArchiveEntries + 1, false},
                       Case{kp::kMaxArchiveEntries, true}}) {
    SCOPED_TRACE(c.entries);
    const Bytes pkg = tar_package(p, c.entries);
    kelv::test::PeakMemory peak;
    auto listing = kp::list_package_files(pkg, {p.id}, {});
    ScratchDir work;
    auto extracted = kp::extract_package_to_folder(pkg, work.path() / "out", {p.id}, {});
    if (kelv::test::kMemoryFiguresMeaningful) {
      EXPECT_LE(peak.mib(), kCeilingMib);
    }
    if (c.opens) {
      ASSERT_TRUE(listing) << listing.error().text(1);
      EXPECT_EQ(listing->files.size(), c.entries);
      ASSERT_TRUE(extracted) << extracted.error().text(1);
      EXPECT_TRUE(std::filesystem::exists(work.path() / "out/many/f0009999"));
      continue;
    }
    ASSERT_FALSE(listing);
    EXPECT_EQ(listing.error().text(1), "archive of more than 10000 entries");
    EXPECT_EQ(listing.error().text(2), "Archiv mit mehr als 10000 Einträgen");
    ASSERT_FALSE(extracted);
    EXPECT_EQ(extracted.error().text(1), "archive of more than 10000 entries");
    // The unpacking stopped at the budget: no file past it was written.
    EXPECT_FALSE(std::filesystem::exists(work.path() / "out/many/f0010000"));
  }
}
