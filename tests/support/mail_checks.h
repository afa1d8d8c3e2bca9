// Checks shared by the tests of the mail writers: the line layout of a
// finished message, what Python's email package (and icalendar) reads of
// it, and golden files under tests/data (rewritten instead of compared
// when KELV_UPDATE_GOLDEN is set).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/script_peer.h"
#include "support/temp_dir.h"

namespace kelv::test {

// CR LF only, no line over 998 octets.
inline void expect_mail_lines(const std::string& message) {
  std::size_t start = 0;
  while (start < message.size()) {
    auto crlf = message.find("\r\n", start);
    std::string_view line(message.data() + start, (crlf == std::string::npos ? message.size() : crlf) - start);
    EXPECT_LE(line.size(), 998u) << line.substr(0, 60);
    EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos) << line.substr(0, 60);
    if (crlf == std::string::npos) {
      ADD_FAILURE() << "message does not end with CR LF";
      break;
    }
    start = crlf + 2;
  }
}

// What tests/support/py_mail_parts.py reads of the message.
inline nlohmann::json python_mail_parts(const std::string& message) {
  TempDir dir;
  {
    std::ofstream f(dir / "m.eml", std::ios::binary);
    f << message;
  }
  auto out = run_capture("/usr/bin/python3 " KELV_PY_MAIL_PARTS " " + (dir / "m.eml").string());
  auto j = nlohmann::json::parse(out, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << out;
  return j.is_discarded() ? nlohmann::json::object() : j;
}

inline void expect_golden(const std::string& actual, const std::string& relative) {
  auto path = test_data(relative);
  if (std::getenv("KELV_UPDATE_GOLDEN")) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << actual;
    return;
  }
  std::ifstream f(path, std::ios::binary);
  ASSERT_TRUE(f) << "missing golden file " << path;
  std::stringstream s;
  s << f.rdbuf();
  EXPECT_EQ(actual, s.str()) << relative;
}

}  // namespace kelv::test
