// The bench corpus (bench/data/mail-corpus, real list mail) replicated to
// any number of messages: replica k of a seed rewrites every id <x> of its
// Message-ID, In-Reply-To and References fields (continuation lines too) as
// <x.rk>, so threads stay whole inside a replica and no two replicas share
// an id. The same rewriting as the corpus's own replicate.py, which also
// makes the growing vocabulary of corpus_message (--new-words).
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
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

// The words only message i brings when the vocabulary grows (see
// corpus_message): kNewWordsPerMessage made-up words of consonant and vowel
// pairs drawn from a 64-bit hash of (i, j), so that no two messages share
// one (a clash is possible, as between real new words, but rare). The
// same words as replicate.py's --new-words.
inline constexpr int kNewWordsPerMessage = 3;
inline constexpr int kNewWordsEvery = 10;  // one message in ten

inline std::string new_word(int i, int j) {
  static constexpr char consonants[] = "bcdfghjklmnprstvz";
  static constexpr char vowels[] = "aeiou";
  std::uint64_t h = 1469598103934665603ull;
  for (std::uint64_t v : {static_cast<std::uint64_t>(i), static_cast<std::uint64_t>(j)})
    for (int b = 0; b < 8; ++b) h = (h ^ ((v >> (8 * b)) & 0xff)) * 1099511628211ull;
  std::string word;
  const int pairs = 3 + static_cast<int>(h % 3);  // 6 to 10 letters
  h /= 3;
  for (int k = 0; k < pairs; ++k) {
    word += consonants[h % 17];
    h /= 17;
    word += vowels[h % 5];
    h /= 5;
  }
  return word;
}

inline bool brings_new_words(int i) { return i % kNewWordsEvery == kNewWordsEvery - 1; }

inline std::string new_words_of(int i) {
  std::string out;
  for (int j = 0; j < kNewWordsPerMessage; ++j) out += (j ? " " : "") + new_word(i, j);
  return out;
}

// `message` with the new words of message i: as the first line of its text
// when it is a single part sent as it is, else at the end of the first line
// of its subject (a part the reader must decode or a multipart's preamble
// would hide them from both the program and its peers).
inline std::string with_new_words(const std::string& message, int i) {
  const auto split = message.find("\n\n");
  std::string head = message.substr(0, split == std::string::npos ? message.size() : split);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  const bool plain = split != std::string::npos && head.find("content-type: multipart") == std::string::npos &&
                     head.find("content-transfer-encoding: base64") == std::string::npos &&
                     head.find("content-transfer-encoding: quoted-printable") == std::string::npos;
  const std::string words = new_words_of(i);
  if (plain) return message.substr(0, split + 2) + words + "\n" + message.substr(split + 2);
  const auto subject = head.starts_with("subject:") ? 0 : head.find("\nsubject:");
  if (subject == std::string::npos) return "Subject: " + words + "\n" + message;
  const auto eol = message.find('\n', subject == 0 ? 0 : subject + 1);
  return message.substr(0, eol) + " " + words + message.substr(eol);
}

// Message i of the replicated corpus. With `growing_vocabulary`, one message
// in ten also brings words no other message has (with_new_words), as real
// mail brings names, typos and new terms: a mailbox ten times larger has
// about ten times the words, not the same words again.
inline std::string corpus_message(const std::vector<std::string>& seeds, int i, bool growing_vocabulary = false) {
  const int n = static_cast<int>(seeds.size());
  std::string message = replica(seeds[static_cast<std::size_t>(i % n)], i / n);
  if (growing_vocabulary && brings_new_words(i)) message = with_new_words(message, i);
  return message;
}

}  // namespace kelv::bench
