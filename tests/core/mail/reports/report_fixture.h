// Reading the hand-written report corpus and building small reports.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace kelv::core::mail::reports::testing {

inline std::string corpus(const std::string& name) {
  const char* root = std::getenv("KELV_TEST_DATA");
  std::ifstream in(std::string(root ? root : "tests/data") + "/receipts/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// A multipart/report whose report part has the given type and fields
// ("\n" line ends become CR LF), with extra top-level headers and an
// optional trailing part.
inline std::string report_message(const std::string& report_type, const std::string& part_type,
                                  const std::string& fields, const std::string& headers = "",
                                  const std::string& tail_part = "") {
  auto crlf = [](const std::string& t) {
    std::string o;
    for (char c : t) {
      if (c == '\n') o += "\r\n";
      else o += c;
    }
    return o;
  };
  std::string m = "From: reporter@mx.example.net\r\nTo: alice@example.org\r\n" + crlf(headers) +
                  "Date: Tue, 01 Jul 2025 10:00:00 +0000\r\nMIME-Version: 1.0\r\n"
                  "Content-Type: multipart/report; report-type=" + report_type + "; boundary=\"XX\"\r\n\r\n"
                  "--XX\r\nContent-Type: text/plain\r\n\r\nReport.\r\n\r\n"
                  "--XX\r\nContent-Type: " + part_type + "\r\n\r\n" + crlf(fields) + "\r\n";
  if (!tail_part.empty()) m += "--XX\r\n" + crlf(tail_part) + "\r\n";
  m += "--XX--\r\n";
  return m;
}

}  // namespace kelv::core::mail::reports::testing
