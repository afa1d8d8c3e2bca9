/*
 * Runs shell commands for the tests and moves bytes between memory and files. Binary mode in the
 * file helpers keeps CR LF and DER bytes as they are.
 */
#include "tool.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace kelv::test::tool {

Outcome run(const std::filesystem::path& dir, const std::string& command) {
  Outcome out;
  // The parentheses group the whole command, so that 2>&1 covers each part of a list, and && keeps
  // it from running when cd fails.
  const std::string full = "cd '" + dir.string() + "' && ( " + command + " ) 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.output.append(buf, n);
  const int rc = pclose(p);
  // A child ended by a signal has no exit code and reports -1, like a failed popen.
  out.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

void write_file(const std::filesystem::path& p, std::string_view data) {
  std::ofstream f(p, std::ios::binary);
  f.write(data.data(), static_cast<std::streamsize>(data.size()));
}

void write_file(const std::filesystem::path& p, kelv::core::mail::security::ByteView data) {
  write_file(p, kelv::core::mail::security::as_text(data));
}

kelv::core::mail::security::Bytes read_file(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  const std::string s = ss.str();
  return {s.begin(), s.end()};
}

bool available(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

}  // namespace kelv::test::tool
