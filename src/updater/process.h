// Child processes of the updater, started from an argument vector (never a
// shell command line) with posix_spawnp and always reaped.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::updater {

struct ProcessOutput {
  int wait_status = 0;  // as waitpid gives it
  std::string out;      // empty unless captured
  std::string err;
  bool exited_with(int code) const;
};

struct ProcessFailure {
  bool not_found = false;  // no such program on the search path
  std::string text;        // the system's message
};

struct ProcessRequest {
  std::vector<std::string> argv;  // argv[0] is looked up on PATH
  // Fed on standard input, then closed; none: /dev/null.
  std::optional<std::string_view> input;
  // Standard output and error captured (bounded); else inherited.
  bool capture = true;
  std::size_t max_output = std::size_t{1} << 20;
};

// Runs the program to its end. Output past the limit is read and dropped.
std::expected<ProcessOutput, ProcessFailure> run_process(const ProcessRequest& request);

// Starts a program that outlives us: environment and standard streams
// inherited, not waited for.
std::expected<void, ProcessFailure> start_detached(const std::string& program, const std::vector<std::string>& args);

}  // namespace kelv::updater
