// Figures of the MIME library: parsing a 10 MB message with 20 attachments
// (goal < 150 ms) and building a message with a 25 MB attachment
// (goal < 300 ms). Each figure is the best of several runs. Two damaged
// messages of about 10 MB show what the repairs before parsing cost: 4,000
// parts whose headers run into their bodies, and a subject of 200,000
// adjacent encoded words.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <random>
#include <string>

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

}  // namespace

int main() {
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

  std::size_t sink = 0;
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
