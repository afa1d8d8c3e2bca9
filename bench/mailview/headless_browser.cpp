/*
 * Starts a Chromium child process and talks to it in JSON messages over two pipes, blocking until
 * an answer comes or a wait runs out. A command goes out through send under a fresh id; wait_for
 * or wait_event then reads on with read_message until the matching answer or event turns up,
 * dropping what it passes. The id to wait for is next_id_ - 1, taken before the next send. The
 * session that start stores is needed by the page commands, and since calls share the id counter
 * and the read buffer, one object handles one request at a time.
 */
#include "mailview/headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

extern char** environ;

namespace kelv::bench {

using Clock = std::chrono::steady_clock;

std::optional<HeadlessBrowser> HeadlessBrowser::start(int width, int height, const std::string& profile) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return std::nullopt;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The browser reads commands on 3 and writes answers on 4.
  posix_spawn_file_actions_adddup2(&fa, in[0], 3);
  posix_spawn_file_actions_adddup2(&fa, out[1], 4);
  // Output and errors of the browser are dropped, so they cannot mix with what this program
  // prints.
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  const std::string size = "--window-size=" + std::to_string(width) + "," + std::to_string(height);
  std::vector<std::string> args = {"chromium", "--headless", "--disable-gpu", "--no-first-run",
                                   "--disable-background-networking", "--disable-component-update",
                                   "--disable-sync", "--remote-debugging-pipe", "--user-data-dir=" + profile,
                                   size, "about:blank"};
  // The browser's sandbox cannot start as root; only then is it turned off.
  if (geteuid() == 0) args.insert(args.begin() + 1, "--no-sandbox");
  // The pointers lead into the strings of args, so args must be complete by now and stay unchanged
  // until the spawn returns.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "chromium", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The child has its own copies of these two ends. Were out[1] left open here, a read would never
  // see end of file after the browser is gone.
  close(in[0]);
  close(out[1]);
  // No object owns the remaining pipe ends yet, so they are closed by hand.
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return std::nullopt;
  }
  // From here b owns the process and both pipe ends: an early return below runs its destructor,
  // which ends the browser.
  HeadlessBrowser b;
  b.pid_ = pid;
  b.width_ = width;
  b.to_browser_ = in[1];
  b.from_browser_ = out[0];
  if (!b.send("Target.createTarget", {{"url", "about:blank"}}, false)) return std::nullopt;
  auto created = b.wait_for(b.next_id_ - 1);
  if (!created) return std::nullopt;
  const std::string target = (*created)["result"].value("targetId", "");
  // With flatten, the page's messages travel on the same pipe, marked with a sessionId. This
  // command and the one before it address the browser itself, so they carry no session.
  if (!b.send("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, false)) return std::nullopt;
  auto attached = b.wait_for(b.next_id_ - 1);
  if (!attached) return std::nullopt;
  b.session_ = (*attached)["result"].value("sessionId", "");
  // Load events are sent only once the Page domain is enabled, and load_times also needs the
  // lifecycle events turned on next.
  b.send("Page.enable", nlohmann::json::object(), true);
  if (!b.wait_for(b.next_id_ - 1)) return std::nullopt;
  b.send("Page.setLifecycleEventsEnabled", {{"enabled", true}}, true);
  if (!b.wait_for(b.next_id_ - 1)) return std::nullopt;
  // A scale factor of 1 makes one CSS pixel one picture pixel.
  b.send("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}}, true);
  if (!b.wait_for(b.next_id_ - 1)) return std::nullopt;
  return b;
}

// Leaves pid_ at -1 in the source, so its destructor returns at once. Without that, returning b
// from start would close the browser just started.
HeadlessBrowser::HeadlessBrowser(HeadlessBrowser&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      to_browser_(std::exchange(o.to_browser_, -1)),
      from_browser_(std::exchange(o.from_browser_, -1)),
      next_id_(o.next_id_),
      width_(o.width_),
      session_(std::move(o.session_)),
      buffer_(std::move(o.buffer_)) {}

// Asks the browser to close, then looks 50 times, 100 ms apart, whether it has ended. After about
// 5 seconds it is killed, and the last waitpid collects it so that no zombie stays behind.
HeadlessBrowser::~HeadlessBrowser() {
  if (pid_ <= 0) return;
  send("Browser.close", nlohmann::json::object(), false);
  close(to_browser_);
  close(from_browser_);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    usleep(100000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

// True means only that the whole command was written; the answer is awaited separately. The id is
// used up even when the write fails.
bool HeadlessBrowser::send(const std::string& method, nlohmann::json params, bool session) {
  nlohmann::json m = {{"id", next_id_++}, {"method", method}, {"params", std::move(params)}};
  if (session) m["sessionId"] = session_;
  std::string text = m.dump();
  // The NUL ends the message. It cannot occur inside the text, because dump escapes control
  // characters.
  text.push_back('\0');
  std::size_t done = 0;
  // A pipe may take only part of a long message, so the rest is written in further rounds.
  while (done < text.size()) {
    const ssize_t n = write(to_browser_, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Hands out one message at a time. The 30 seconds hold for a single message: wait_for and
// wait_event start a new limit with each one, so their whole wait can be longer.
std::optional<nlohmann::json> HeadlessBrowser::read_message() {
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    // One read can bring several messages or a piece of one. The buffer is searched before
    // polling, as a complete message may already be in it.
    if (auto end = buffer_.find('\0'); end != std::string::npos) {
      auto m = nlohmann::json::parse(buffer_.substr(0, end), nullptr, false);
      buffer_.erase(0, end + 1);
      if (m.is_discarded()) continue;
      return m;
    }
    pollfd p{from_browser_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char chunk[65536];
    const ssize_t n = read(from_browser_, chunk, sizeof chunk);
    if (n <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

// Events have no id and count as -1, so they are passed over and lost to later waits. An error
// answer bears the id too and ends the wait, which is why callers check for "result".
std::optional<nlohmann::json> HeadlessBrowser::wait_for(int id) {
  while (auto m = read_message()) {
    if (m->value("id", -1) == id) return m;
  }
  return std::nullopt;
}

std::optional<nlohmann::json> HeadlessBrowser::wait_event(const std::string& method) {
  while (auto m = read_message()) {
    if (m->value("method", "") == method) return m;
  }
  return std::nullopt;
}

double HeadlessBrowser::load_to_pixels_ms(const std::string& path) {
  const auto t0 = Clock::now();
  if (!send("Page.navigate", {{"url", "file://" + path}}, true)) return -1;
  if (!wait_event("Page.loadEventFired")) return -1;
  if (!send("Page.captureScreenshot", {{"format", "png"}}, true)) return -1;
  auto shot = wait_for(next_id_ - 1);
  if (!shot || !(*shot).contains("result")) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Reads the messages itself, since the answer and the two events may come in any order and
// wait_for would drop the events. A figure not reached stays at -1, so first_frame_ms can be set
// while screenshot_ms is not.
HeadlessBrowser::LoadTimes HeadlessBrowser::load_times(const std::string& path) {
  LoadTimes out;
  const auto t0 = Clock::now();
  if (!send("Page.navigate", {{"url", "file://" + path}}, true)) return out;
  const int navigation = next_id_ - 1;
  std::string loader;
  bool loaded = false, painted = false;
  while (!loaded || !painted) {
    auto m = read_message();
    if (!m) return out;
    if (m->value("id", -1) == navigation) {
      loader = (*m)["result"].value("loaderId", "");
      continue;
    }
    const std::string method = m->value("method", "");
    if (method == "Page.loadEventFired") loaded = true;
    // Lifecycle events name the load they belong to: an event of the page
    // shown before does not count.
    if (method == "Page.lifecycleEvent" && (*m)["params"].value("name", "") == "firstContentfulPaint" &&
        (loader.empty() || (*m)["params"].value("loaderId", "") == loader))
      painted = true;
  }
  const auto t1 = Clock::now();
  out.first_frame_ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
  if (!send("Page.captureScreenshot", {{"format", "png"}}, true)) return out;
  auto shot = wait_for(next_id_ - 1);
  if (!shot || !(*shot).contains("result")) return out;
  out.screenshot_ms = std::chrono::duration<double, std::milli>(Clock::now() - t1).count();
  return out;
}

bool HeadlessBrowser::set_default_fonts(const std::string& standard, const std::string& fixed, int size,
                                        int fixed_size) {
  if (!send("Page.setFontFamilies", {{"fontFamilies", {{"standard", standard}, {"sansSerif", standard}, {"fixed", fixed}}}},
            true))
    return false;
  if (!wait_for(next_id_ - 1)) return false;
  if (!send("Page.setFontSizes", {{"fontSizes", {{"standard", size}, {"fixed", fixed_size}}}}, true)) return false;
  return wait_for(next_id_ - 1).has_value();
}

namespace {

// Collects 6 bits per character and puts out a byte whenever 8 are there. For "TWFu", T (19) and W
// (22) give 12 bits: the upper 8 are 77, "M", and 4 wait for the next character. Padding and line
// breaks have no value and are skipped.
std::string from_base64(const std::string& in) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  out.reserve(in.size() * 3 / 4);
  unsigned bits = 0;
  int count = 0;
  for (char c : in) {
    const int v = value(c);
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::string HeadlessBrowser::screenshot_png(const std::string& path, int height) {
  if (!send("Page.navigate", {{"url", "file://" + path}}, true)) return {};
  if (!wait_event("Page.loadEventFired")) return {};
  if (!send("Runtime.evaluate",
            {{"expression", "Math.max(document.documentElement.scrollHeight, document.body ? document.body.scrollHeight : 0)"},
             {"returnByValue", true}},
            true))
    return {};
  auto measured = wait_for(next_id_ - 1);
  if (!measured) return {};
  const int page = (*measured)["result"]["result"].value("value", height);
  // A page of 1800 pixels with a height of 1200 gives 1200, one of 700 gives 700, and an empty
  // measure of 0 gives 1, so the clip is never without height.
  const int shot = std::max(1, std::min(page, height));
  if (!send("Page.captureScreenshot",
            {{"format", "png"},
             {"captureBeyondViewport", true},
             {"clip", {{"x", 0}, {"y", 0}, {"width", width_}, {"height", shot}, {"scale", 1}}}},
            true))
    return {};
  auto answer = wait_for(next_id_ - 1);
  if (!answer || !(*answer).contains("result")) return {};
  return from_base64((*answer)["result"].value("data", ""));
}

std::string HeadlessBrowser::version() {
  if (!send("Browser.getVersion", nlohmann::json::object(), false)) return {};
  auto v = wait_for(next_id_ - 1);
  if (!v || !(*v).contains("result")) return {};
  return (*v)["result"].value("product", "");
}

}  // namespace kelv::bench
