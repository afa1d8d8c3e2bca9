// Figures of the MIME library: parsing a 10 MB message with 20 attachments
// (goal < 150 ms) and building a message with a 25 MB attachment
// (goal < 300 ms). Each figure is the best of several runs. Two damaged
// messages of about 10 MB show what the repairs before parsing cost: 4,000
// parts whose headers run into their bodies, and a subject of 200,000
// adjacent encoded words. The rate of parse_message over the real list
// mail of bench/data/mail-corpus (most of it single-part, read without
// GMime's parse tree), and the same with every message going through that
// tree, show the reading alone, without what parse_email_detail adds.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "core/mail/mime/contents.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/mime/writer.h"

using namespace kelv::core::mail::mime;

namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937_64 rng(seed);
  std::string s(n, '\0');
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    auto v = rng();
    for (int k = 0; k < 8; ++k) s[i + k] = static_cast<char>(v >> (8 * k));
  }
  return s;
}

template <class F>
double best_ms(int runs, F&& f) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  return best;
}

// Writes the bytes to a file of the folder and names it as an attachment.
NewAttachment file(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  auto path = dir / name;
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return {name, "application/octet-stream", path.string()};
}

// The corpus messages (*.eml), in name order.
std::vector<std::string> corpus() {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(KELV_BENCH_CORPUS))
    if (e.path().extension() == ".eml") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::string> out;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return out;
}

// MB/s of `parse` over the corpus, read 20 times, best of 5 runs.
template <class Parse>
double corpus_rate(const std::vector<std::string>& mail, std::size_t& sink, Parse&& parse) {
  std::size_t bytes = 0;
  for (const auto& m : mail) bytes += m.size();
  const double ms = best_ms(5, [&] {
    for (int round = 0; round < 20; ++round)
      for (const auto& m : mail)
        if (auto p = parse(m)) sink += (*p)->parts.size();
  });
  return static_cast<double>(bytes) * 20 / 1e6 / (ms / 1000);
}

}  // namespace

int main() {
  std::size_t sink = 0;
  const auto mail = corpus();
  if (mail.empty()) return 1;
  std::printf("parse_message_list_corpus %.1f MB_per_s\n",
              corpus_rate(mail, sink, [](const std::string& m) { return parse_message(m); }));
  std::printf("parse_message_list_corpus_through_gmime %.1f MB_per_s\n",
              corpus_rate(mail, sink, [](const std::string& m) { return parse_message_through_gmime(m); }));

  std::string templ = (std::filesystem::temp_directory_path() / "bench-mime-XXXXXX").string();
  if (!::mkdtemp(templ.data())) return 1;
  const std::filesystem::path dir = templ;
  Account account;
  account.email = "bench@example.org";
  account.displayName = "Bench";
  NewEmail m;
  m.to = {"to@example.com"};
  m.subject = "Bench";
  m.bodyText = std::string(2000, 'x');
  m.bodyHtml = "<p>" + std::string(2000, 'y') + "</p>";
  // 20 attachments of 375 000 bytes: about 10 MB once Base64-encoded.
  for (int i = 0; i < 20; ++i)
    m.attachments.push_back(file(dir, "file" + std::to_string(i) + ".bin", random_bytes(375000, static_cast<unsigned>(i))));
  auto built = build_outgoing_message(account, m, nullptr, {}, std::string("<bench@example.org>"));
  if (!built) {
    std::fprintf(stderr, "build failed: %s\n", built.error().text().c_str());
    return 1;
  }
  const std::string& big = built->bytes;
  std::printf("message_size %.1f MB\n", static_cast<double>(big.size()) / 1e6);

  double parse = best_ms(5, [&] {
    auto p = parse_message(big);
    sink += p ? (*p)->parts.size() : 0;
  });
  std::printf("parse_10mb_20_attachments %.1f ms\n", parse);
  double parse_extract = best_ms(5, [&] {
    auto p = parse_message(big);
    if (p) sink += extract_contents(**p, false).attachments.size();
  });
  std::printf("parse_and_extract_10mb_20_attachments %.1f ms\n", parse_extract);

  std::string glued = "Subject: glued\r\nContent-Type: multipart/mixed; boundary=g\r\n\r\n";
  for (int i = 0; i < 4000; ++i)
    glued += "--g\r\nContent-Type: text/plain\r\nContent-Type: application/octet-stream\r\n" +
             std::string(2500, 'b') + "\r\n";
  glued += "--g--\r\n";
  std::size_t glued_parts = 0;
  double repaired = best_ms(5, [&] {
    auto p = parse_message(glued);
    glued_parts = p ? (*p)->parts.size() : 0;
  });
  if (glued_parts != 4001) {
    std::fprintf(stderr, "glued message read as %zu parts\n", glued_parts);
    return 1;
  }
  std::printf("parse_10mb_4000_glued_parts %.1f ms\n", repaired);
  std::string words = "Subject:";
  for (int i = 0; i < 200000; ++i) words += " =?UTF-8?B?YQ==?=";
  words += "\r\nFrom: " + words.substr(8, 1 << 20) + " <a@example.org>\r\n\r\nbody\r\n";
  double joined = best_ms(5, [&] {
    auto p = parse_message(words);
    sink += p && (*p)->subject ? (*p)->subject->size() : 0;
  });
  std::printf("parse_subject_200000_encoded_words %.1f ms\n", joined);

  NewEmail one = m;
  one.attachments = {file(dir, "big.bin", random_bytes(25u << 20, 99))};
  double build = best_ms(5, [&] {
    auto r = build_outgoing_message(account, one, nullptr, {}, std::string("<bench2@example.org>"));
    sink += r ? r->bytes.size() : 0;
  });
  std::printf("build_25mb_attachment %.1f ms\n", build);
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return sink == 0 ? 1 : 0;
}
