// The frames of an SQLite write-ahead log, read from its file: which pages
// each commit wrote. The frame headers are not encrypted (the cipher covers
// the pages' contents only), so this reads the log of an encrypted cache as
// well. A benchmark reads it before and after a step to count the pages the
// step's commits wrote.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace kelv::bench {

struct WalFrames {
  std::uint32_t salt1 = 0, salt2 = 0;
  // The valid frames in order (those of the log's current salt), each its
  // page number and whether it ends a commit.
  std::vector<std::pair<std::uint32_t, bool>> frames;
};

inline std::uint32_t wal_be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

inline WalFrames wal_frames_read(const std::filesystem::path& wal) {
  WalFrames out;
  std::ifstream in(wal, std::ios::binary);
  unsigned char head[32];
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return out;
  const std::uint32_t page_size = wal_be32(head + 8);
  out.salt1 = wal_be32(head + 16);
  out.salt2 = wal_be32(head + 20);
  if (page_size < 512) return out;
  std::vector<char> skip(page_size);
  unsigned char frame[24];
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
    if (wal_be32(frame + 8) != out.salt1 || wal_be32(frame + 12) != out.salt2) break;
    if (!in.read(skip.data(), page_size)) break;
    out.frames.emplace_back(wal_be32(frame), wal_be32(frame + 4) != 0);
  }
  // Frames after the last commit belong to no commit yet.
  while (!out.frames.empty() && !out.frames.back().second) out.frames.pop_back();
  return out;
}

// The commits written between two reads of the same log: each one's
// distinct pages. A log that restarted in between (another salt) counts
// from its start.
inline std::vector<std::vector<std::uint32_t>> wal_commits_between(const WalFrames& before, const WalFrames& after) {
  std::size_t from = 0;
  if (before.salt1 == after.salt1 && before.salt2 == after.salt2) from = before.frames.size();
  std::vector<std::vector<std::uint32_t>> commits;
  std::vector<std::uint32_t> pages;
  for (std::size_t i = from; i < after.frames.size(); ++i) {
    pages.push_back(after.frames[i].first);
    if (after.frames[i].second) {
      std::sort(pages.begin(), pages.end());
      pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
      commits.push_back(std::move(pages));
      pages.clear();
    }
  }
  return commits;
}

}  // namespace kelv::bench
