// The bench corpus (bench/data/mail-corpus, real list mail) replicated to
// any number of messages: replica k of a seed rewrites every id <x> of its
// Message-ID, In-Reply-To and References fields (continuation lines too) as
// <x.rk>, so threads stay whole inside a replica and no two replicas share
// an id. The same rewriting as the corpus's own replicate.py.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace kelv::bench {

inline std::string replica(const std::string& message, int k) {
  const auto split = message.find("\n\n");
  const std::string head = message.substr(0, split);
  std::string out;
  bool ids = false;
  std::istringstream lines(head);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || (line[0] != ' ' && line[0] != '\t')) {
      std::string lower = line.substr(0, 12);
      std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
      ids = lower.starts_with("message-id:") || lower.starts_with("in-reply-to:") || lower.starts_with("references:");
    }
    if (ids) {
      std::string rewritten;
      std::size_t p = 0;
      for (;;) {
        const auto lt = line.find('<', p);
        const auto gt = lt == std::string::npos ? std::string::npos : line.find('>', lt + 1);
        const bool id = gt != std::string::npos && line.find_first_of("< \t", lt + 1) > gt;
        if (!id) {
          rewritten += line.substr(p);
          break;
        }
        rewritten += line.substr(p, gt - p) + ".r" + std::to_string(k) + ">";
        p = gt + 1;
      }
      line = rewritten;
    }
    out += line + "\n";
  }
  if (split != std::string::npos) out += message.substr(split + 1);
  return out;
}

// The seed messages of `dir` (*.eml), in name order; ends the run if none.
inline std::vector<std::string> corpus_seeds(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no corpus in %s\n", dir.c_str());
    std::exit(1);
  }
  std::vector<std::string> seeds;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return seeds;
}

// Message i of the replicated corpus.
inline std::string corpus_message(const std::vector<std::string>& seeds, int i) {
  const int n = static_cast<int>(seeds.size());
  return replica(seeds[static_cast<std::size_t>(i % n)], i / n);
}

}  // namespace kelv::bench
