// Runs an external program for the interop tests and keeps what it printed.
#pragma once

#include <filesystem>
#include <string>

#include "core/mail/security/der.h"

namespace kelv::test::tool {

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs `command` with /bin/sh in `dir`.
Outcome run(const std::filesystem::path& dir, const std::string& command);
void write_file(const std::filesystem::path& p, std::string_view data);
void write_file(const std::filesystem::path& p, kelv::core::mail::security::ByteView data);
kelv::core::mail::security::Bytes read_file(const std::filesystem::path& p);
bool available(const std::string& program);

}  // namespace kelv::test::tool
