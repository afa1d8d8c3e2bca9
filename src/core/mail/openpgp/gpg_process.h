// One run of the `gpg` program: started from an argument vector (never a
// shell), fed through pipes, its status lines read from a pipe of their own
// (file descriptor 3 in the child, never mixed with its messages), bounded in
// time and in output, and always reaped before the call returns. The child
// leads a process group of its own: a run that is cut short kills the group,
// so a pinentry or helper gpg started goes with it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelv::core::mail::openpgp {

// The child's descriptor that carries status lines ("--status-fd 3").
inline constexpr int kStatusFd = 3;
// The child's descriptor of the optional second input ("-&4" with
// "--enable-special-filenames"), used for detached signatures so that no
// temporary file is ever written.
inline constexpr int kExtraInputFd = 4;

struct GpgLimits {
  std::chrono::milliseconds timeout{std::chrono::seconds(120)};
  std::size_t max_stdout = std::size_t{256} << 20;
  std::size_t max_stderr = std::size_t{1} << 20;
  std::size_t max_status = std::size_t{16} << 20;
};

struct GpgRunRequest {
  std::vector<std::string> args;  // after the program name
  std::string_view input;         // standard input, closed when written
  std::optional<std::string_view> extra_input;  // fed on kExtraInputFd
  bool keep_stderr = true;        // false: standard error goes to /dev/null
  GpgLimits limits{};
};

struct GpgRunOutput {
  int exit_code = -1;  // -1 when the child ended by a signal
  std::string out;
  std::string err;
  std::string status;
};

enum class GpgRunFailure : std::uint8_t {
  NotInstalled,   // no `gpg` on the executable search path
  StartFailed,    // found but could not be started
  TimedOut,       // killed after the time limit
  OutputTooLarge, // killed when an output passed its limit
  Io,             // a pipe or wait failed
};

struct GpgRunError {
  GpgRunFailure kind = GpgRunFailure::Io;
  std::string text;    // the system's description, or a French diagnostic
  std::string status;  // the status lines written before a run was cut short
};

// Runs `program` (looked up on PATH) with the request's arguments. The child
// inherits the environment and working directory.
std::expected<GpgRunOutput, GpgRunError> run_gpg_process(std::string_view program,
                                                         const GpgRunRequest& request);

// True when `program` can be started at all (with "--version").
bool gpg_program_starts(std::string_view program);

}  // namespace kelv::core::mail::openpgp
