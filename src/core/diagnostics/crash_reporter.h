// The crash reporter: turns exceptions (our "panics": those that end the
// process and those a task or thread boundary caught, through the panic
// hook of shim/fatal.h) and captured errors into report events, runs scrub_event on each, and sends what is left
// from a transport thread of its own. Without a configured endpoint it is
// disabled: events are accepted and discarded.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace kelv::core::diagnostics {

// "https://<32 hex digits>@host[:port]/<project>"
struct Endpoint {
  std::string scheme;
  std::string public_key;
  std::string host;
  std::string project;
  std::string store_url() const;
};
std::optional<Endpoint> parse_endpoint(std::string_view text);

class CrashTransport {
 public:
  virtual ~CrashTransport() = default;
  // May fail or throw; the reporter survives either.
  virtual bool send(const nlohmann::json& event) = 0;
};

// Posts events as JSON over HTTPS with libcurl, trusting only the built-in
// public web roots (never the system's store), TLS 1.2 or 1.3. It runs on
// the reporter's own thread with a plain blocking transfer, so that reports
// still go out when the rest of the program (its task runtime included) is
// failing.
std::shared_ptr<CrashTransport> http_transport(Endpoint endpoint);
// The same with other trust anchors (PEM), for tests.
std::shared_ptr<CrashTransport> http_transport_with_anchors(Endpoint endpoint, std::string anchors_pem);
// The transport for a configured endpoint; nullptr (the disabled
// reporter) when there is none.
std::shared_ptr<CrashTransport> create_crash_report_transport(const std::optional<Endpoint>& endpoint);
// The public web roots compiled into the program (PEM).
std::string_view crash_trust_anchors();

// Sets the reporter up once per process, from the build's endpoint
// (KELV_CRASH_ENDPOINT); later calls do nothing.
void crash_reporter_start();
// The same with a given transport (nullptr: disabled). For tests and tools.
void crash_reporter_start_with(std::shared_ptr<CrashTransport> transport);
bool crash_reporter_active();

// An event in the reporter's format, before scrubbing.
nlohmann::json make_event(std::string_view level, std::string type, std::string value, bool handled);

void capture_exception(const std::exception_ptr& e, bool handled = true);
void capture_error(const CoreError& e);
// Waits until the queue is empty or the time is up.
bool crash_reporter_flush(std::chrono::milliseconds timeout);

}  // namespace kelv::core::diagnostics
