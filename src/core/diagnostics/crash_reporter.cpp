/*
 * Builds report events from exceptions and core errors and hands them to one background thread
 * that sends them. The capture functions call make_event; Reporter::submit scrubs the event and
 * queues it under a mutex, and run takes events off one at a time for the transport.
 * crash_reporter_start_with must have run first, since until then g_reporter is null and captures
 * return without effect. It also installs the terminate handler and the panic hook, through which
 * uncaught and survived exceptions reach the same path.
 */
#include "core/diagnostics/crash_reporter.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <curl/curl.h>
#include <cxxabi.h>
#include <execinfo.h>
#include <sys/utsname.h>

#include "core/diagnostics/diagnostics.h"
#include "shim/fatal.h"
#include "shim/log.h"
#include "shim/thread_name.h"

#ifndef KELV_CRASH_ENDPOINT
#define KELV_CRASH_ENDPOINT ""
#endif

namespace kelv::core::diagnostics {

namespace {

constexpr std::size_t kMaxQueued = 32;
constexpr int kMaxFrames = 64;

bool is_hex32(std::string_view s) {
  if (s.size() != 32) return false;
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

// __cxa_demangle returns a malloc buffer, which is why the deleter is std::free. A name it rejects
// comes back unchanged.
std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(name);
}

std::string random_event_id() {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  static const char* hex = "0123456789abcdef";
  std::string id(32, '0');
  for (auto& c : id) c = hex[rng() & 15];
  return id;
}

nlohmann::json current_frames() {
  void* addrs[kMaxFrames];
  int n = ::backtrace(addrs, kMaxFrames);
  nlohmann::json frames = nlohmann::json::array();
  char** symbols = ::backtrace_symbols(addrs, n);
  // Innermost frame last, as report viewers expect.
  for (int i = n - 1; i >= 0; --i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", addrs[i]);
    nlohmann::json f = {{"instruction_addr", buf}};
    if (symbols && symbols[i]) {
      std::string s = symbols[i];
      // "binary(function+0x12) [0x...]"
      auto open = s.find('(');
      auto plus = s.find('+', open == std::string::npos ? 0 : open);
      if (open != std::string::npos) {
        f["package"] = s.substr(0, open);
        // For "app(_Z3foov+0x12) [0x...]" open is 3 and plus is 11, so the 7 characters from index
        // 4 are demangled to foo(). With "app(+0x12)" plus equals open + 1 and the frame gets no
        // function.
        if (plus != std::string::npos && plus > open + 1) f["function"] = demangle(s.substr(open + 1, plus - open - 1).c_str());
      }
    }
    frames.push_back(std::move(f));
  }
  std::free(symbols);
  return frames;
}

nlohmann::json contexts() {
  nlohmann::json c = nlohmann::json::object();
  utsname u{};
  if (::uname(&u) == 0) c["os"] = {{"name", u.sysname}, {"kernel_version", u.release}};
  c["runtime"] = {{"name", "libstdc++"}, {"version", std::to_string(__GLIBCXX__)}};
  c["compiler"] = {{"name", "g++"}, {"version", __VERSION__}};
  return c;
}

// Owns the queue and the detached sender thread; mutex_ guards queue_ and sending_. The thread
// keeps using this object for as long as the process runs, so a Reporter with a transport must not
// be destroyed.
class Reporter {
 public:
  explicit Reporter(std::shared_ptr<CrashTransport> t) : transport_(std::move(t)) {
    if (transport_) {
      thread_ = std::thread([this] { run(); });
      thread_.detach();  // lives until the process ends
    }
  }

  void submit(nlohmann::json event) {
    if (!transport_) return;
    // Scrubbing happens on the caller's thread before the event is queued, so no unscrubbed event
    // waits in queue_. With consent off scrub_event returns nothing and the event ends here.
    auto scrubbed = scrub_event(std::move(event));
    if (!scrubbed) return;
    {
      std::lock_guard lock(mutex_);
      if (queue_.size() >= kMaxQueued) return;  // a storm of reports is cut, never queued without bound
      queue_.push_back(std::move(*scrubbed));
    }
    cv_.notify_all();
  }

  bool flush(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough: the last event may already be popped but still in transfer,
    // which sending_ shows. False means the timeout passed first.
    return idle_cv_.wait_for(lock, timeout, [&] { return queue_.empty() && !sending_; });
  }

  bool active() const { return transport_ != nullptr; }

 private:
  void run() {
    shim::set_current_thread_name("kelv-rapport-plantage");
    while (true) {
      nlohmann::json event;
      {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return !queue_.empty(); });
        event = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop; otherwise flush could see an empty queue and return
        // while this event is still unsent.
        sending_ = true;
      }
      // A throwing transport must not end this loop: an exception leaving a thread function calls
      // std::terminate. A failed event is logged and dropped, with no retry.
      try {
        if (!transport_->send(event)) log::get("diagnostics")->debug("rapport de plantage non envoyé");
      } catch (...) {
        log::get("diagnostics")->debug("rapport de plantage : échec du transport");
      }
      {
        std::lock_guard lock(mutex_);
        sending_ = false;
      }
      idle_cv_.notify_all();
    }
  }

  std::shared_ptr<CrashTransport> transport_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::condition_variable idle_cv_;
  std::deque<nlohmann::json> queue_;
  bool sending_ = false;
  std::thread thread_;
};

std::once_flag g_once;
Reporter* g_reporter = nullptr;

// Reports the exception that is ending the process, then waits up to two seconds, because abort
// would kill the sender thread with the event still queued. Called without an active exception, it
// aborts at once with no report.
void on_terminate() {
  if (auto e = std::current_exception()) {
    capture_exception(e, /*handled=*/false);
    crash_reporter_flush(std::chrono::seconds(2));
    std::fprintf(stderr, "panique : %s\n", shim::panic_text(e).c_str());
  }
  std::abort();
}

class HttpTransport : public CrashTransport {
 public:
  HttpTransport(Endpoint e, std::string anchors) : endpoint_(std::move(e)), anchors_(std::move(anchors)) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
  }

  bool send(const nlohmann::json& event) override {
    CURL* curl = curl_easy_init();
    if (!curl) return false;
    // The replace handler turns invalid UTF-8 into U+FFFD; the default one would throw and lose
    // the report.
    std::string body = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string url = endpoint_.store_url();
    std::string auth = "X-Kelv-Auth: key=" + endpoint_.public_key + ", client=" + crash_release_name();
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    headers = curl_slist_append(headers, auth.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps only the pointer here, so body must stay alive and unchanged until
    // curl_easy_perform returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Only the built-in public web roots are trusted (not the system's
    // store, which local software may extend), over TLS 1.2 or 1.3.
    curl_blob blob{anchors_.data(), anchors_.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // The answer's body is not needed (and must not reach standard output).
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t n, void*) { return size * n; });
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return rc == CURLE_OK && status >= 200 && status < 300;
  }

 private:
  Endpoint endpoint_;
  std::string anchors_;
};

}  // namespace

std::string Endpoint::store_url() const { return scheme + "://" + host + "/api/" + project + "/store/"; }

// Splits the text from left to right and refuses it at the first part that does not fit. After the
// @, "reports:8443/42" gives host "reports:8443" with its port and project "42", and store_url
// then ends in "/api/42/store/".
std::optional<Endpoint> parse_endpoint(std::string_view text) {
  Endpoint e;
  auto sep = text.find("://");
  if (sep == std::string_view::npos) return std::nullopt;
  e.scheme = std::string(text.substr(0, sep));
  if (e.scheme != "https") return std::nullopt;
  auto rest = text.substr(sep + 3);
  auto at = rest.find('@');
  if (at == std::string_view::npos || !is_hex32(rest.substr(0, at))) return std::nullopt;
  e.public_key = std::string(rest.substr(0, at));
  rest = rest.substr(at + 1);
  auto slash = rest.rfind('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 >= rest.size()) return std::nullopt;
  e.host = std::string(rest.substr(0, slash));
  e.project = std::string(rest.substr(slash + 1));
  for (char c : e.project) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  for (char c : e.host) {
    if (c == '/' || c == '@' || c == ' ' || c == '?' || c == '#') return std::nullopt;
  }
  return e;
}

std::shared_ptr<CrashTransport> http_transport(Endpoint endpoint) {
  return http_transport_with_anchors(std::move(endpoint), std::string(crash_trust_anchors()));
}

std::shared_ptr<CrashTransport> http_transport_with_anchors(Endpoint endpoint, std::string anchors_pem) {
  return std::make_shared<HttpTransport>(std::move(endpoint), std::move(anchors_pem));
}

void crash_reporter_start_with(std::shared_ptr<CrashTransport> transport) {
  std::call_once(g_once, [&] {
    // Set before the two handlers are installed, because both reach the capture functions, which
    // need this pointer.
    g_reporter = new Reporter(std::move(transport));  // kept for the whole process
    std::set_terminate(on_terminate);
    // A panic the program survives (a task, a job or a render thread that
    // threw) is reported like one that ends it; without consent nothing is
    // built for it.
    shim::set_panic_hook(+[](const std::exception_ptr& e) {
      if (diagnostics_enabled()) capture_exception(e, /*handled=*/false);
    });
  });
}

std::shared_ptr<CrashTransport> create_crash_report_transport(const std::optional<Endpoint>& endpoint) {
  // No endpoint: no transport at all (events are accepted and dropped),
  // and nothing is built.
  if (!endpoint) return nullptr;
  return http_transport(*endpoint);
}

void crash_reporter_start() {
  auto endpoint = parse_endpoint(KELV_CRASH_ENDPOINT);
  crash_reporter_start_with(create_crash_report_transport(endpoint));
}

bool crash_reporter_active() { return g_reporter && g_reporter->active(); }

// The frames are those of the calling thread at this moment, so for a caught exception they show
// where it was reported, not where it was thrown. The value still holds the raw error text;
// scrub_event replaces it with a fixed code before queuing.
nlohmann::json make_event(std::string_view level, std::string type, std::string value, bool handled) {
  return {
      {"event_id", random_event_id()},
      {"timestamp", std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count()},
      {"platform", "native"},
      {"level", level},
      {"release", crash_release_name()},
      {"environment", "production"},
      {"contexts", contexts()},
      {"exception",
       {{"values",
         {{{"type", std::move(type)},
           {"value", std::move(value)},
           {"mechanism", {{"type", handled ? "generic" : "panic"}, {"handled", handled}}},
           {"stacktrace", {{"frames", current_frames()}}}}}}}},
  };
}

void capture_exception(const std::exception_ptr& e, bool handled) {
  if (!g_reporter || !e) return;
  std::string type = "panic";
  try {
    // Rethrowing gives access to the object behind the exception_ptr. typeid on the reference
    // yields the dynamic type, for example std::out_of_range; a thrown object not derived from
    // std::exception keeps "panic".
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    type = demangle(typeid(ex).name());
  } catch (...) {
  }
  g_reporter->submit(make_event(handled ? "error" : "fatal", type, shim::panic_text(e), handled));
}

void capture_error(const CoreError& e) {
  if (!g_reporter) return;
  // The text starts with its kind's prefix, which error_category later maps, so an Io error is
  // sent as "error:io" without its detail.
  g_reporter->submit(make_event("error", "kelv::core::CoreError", e.text(), true));
}

bool crash_reporter_flush(std::chrono::milliseconds timeout) {
  return !g_reporter || !g_reporter->active() || g_reporter->flush(timeout);
}

}  // namespace kelv::core::diagnostics
