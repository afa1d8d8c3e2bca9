// The reader's page preparation and render thread without a window: the
// body is laid out on a render thread with its large stack, painted at
// device resolution, and 500 hostile messages go through the same steps
// as an opened message (body choice, dark adaptation, render thread)
// without a crash and without one connection to the address they name;
// message after message, a few threads serve them all. No Qt Quick here,
// so the sanitizer run includes it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/reader/body_choice.h"
#include "app/reader/dark_mail.h"
#include "hostile_mail.h"
#include "mailview/render/render_threads.h"
#include "mailview/render/worker.h"
#include "shim/stack_thread.h"

namespace kelv::app::reader {
namespace {

namespace rr = mailview::render;

// Fonts need a QGuiApplication; the offscreen platform needs no screen.
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "reader_render_thread_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QGuiApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QGuiApplication> app_;
};
[[maybe_unused]] ::testing::Environment* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// A loopback listener that never answers; it only tells whether anything
// connected.
class Canary {
 public:
  Canary() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::fcntl(fd_, F_SETFL, O_NONBLOCK);
  }
  ~Canary() { ::close(fd_); }
  Canary(const Canary&) = delete;
  Canary& operator=(const Canary&) = delete;
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int connections() {
    for (int c; (c = ::accept(fd_, nullptr, nullptr)) >= 0;) {
      ::close(c);
      ++count_;
    }
    return count_;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
  int count_ = 0;
};

// One render thread as the reader starts it, with what it posted back and
// the stack size and kernel id of the thread that posted. Leaving waits for the thread's
// body to end: the thread is detached, and one still posting into this
// object, or still running when the process tears Qt down, would outlive
// what it uses.
class RenderThread {
 public:
  RenderThread()
      : tx_(rr::start_mail_view_worker(1, [this, running = running_](rr::MailViewEvent r) {
          std::size_t stack = 0;
          pthread_attr_t attr;
          if (pthread_getattr_np(pthread_self(), &attr) == 0) {
            pthread_attr_getstacksize(&attr, &stack);
            pthread_attr_destroy(&attr);
          }
          std::lock_guard l(m_);
          poster_stack_ = stack;
          poster_thread_ = std::this_thread::get_id();
          poster_tid_ = static_cast<long>(::syscall(SYS_gettid));
          results_.push_back(std::move(r.kind));
          cv_.notify_all();
        }).value()) {}
  ~RenderThread() {
    const std::weak_ptr<int> running = running_;
    running_.reset();
    { const auto last_sender = std::move(tx_); }
    // The poster, and with it its copy, goes when the thread's body returns.
    for (int i = 0; i < 6000 && !running.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(running.expired()) << "the render thread did not end";
  }
  RenderThread(const RenderThread&) = delete;
  RenderThread& operator=(const RenderThread&) = delete;

  template <typename R>
  void send(R request) {
    tx_.send(std::move(request));
  }

  // The frame answering `generation`, or the failure's text ("abandoned"
  // for a page given up past the layout budget); nothing when none came
  // within the time.
  std::optional<std::variant<rr::result::Frame, std::string>> answer(std::uint64_t generation,
                                                                     std::chrono::seconds wait = std::chrono::seconds(60)) {
    std::unique_lock l(m_);
    std::optional<std::variant<rr::result::Frame, std::string>> out;
    cv_.wait_for(l, wait, [&] {
      for (auto& r : results_) {
        if (auto* f = std::get_if<rr::result::Frame>(&r); f && f->generation == generation) out = std::move(*f);
        if (auto* e = std::get_if<rr::result::Panicked>(&r); e && e->generation == generation) out = e->message;
        if (auto* a = std::get_if<rr::result::RenderAbandoned>(&r); a && a->generation == generation)
          out = std::string("abandoned");
      }
      results_.clear();
      return out.has_value();
    });
    return out;
  }

  std::size_t poster_stack() {
    std::lock_guard l(m_);
    return poster_stack_;
  }
  std::thread::id poster_thread() {
    std::lock_guard l(m_);
    return poster_thread_;
  }
  long poster_tid() {
    std::lock_guard l(m_);
    return poster_tid_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<rr::MailViewEventKind> results_;
  std::size_t poster_stack_ = 0;
  std::thread::id poster_thread_;
  long poster_tid_ = 0;
  std::shared_ptr<int> running_ = std::make_shared<int>(0);
  shim::Sender<rr::MailViewRequest> tx_;
};

rr::request::Render render_request(std::string html, float width, float scale) {
  rr::request::Render r;
  r.html = std::move(html);
  r.generation = rr::next_render_generation();
  r.width = width;
  r.scale = scale;
  r.options.emplace().signature_fold = rr::SignatureFold::Folded;
  return r;
}

// A body 200 logical pixels wide and 150 high, painted at scale 2, is a
// band of 400 x 300 device pixels that stands for the whole page.
TEST(ReaderRenderThread, PaintsOnItsOwnBigStackAtDeviceResolution) {
  core::records::MailDetail d;
  d.bodyHtml = "<html><body style='margin:0'><div style='height:150px;background:#336699'>Bonjour</div></body></html>";
  const auto body = choose_body(d);
  ASSERT_TRUE(body.html);
  RenderThread view;
  struct Case {
    float width, scale;
    std::uint32_t width_px, height_px;
  };
  for (const auto& c : {Case{200, 2, 400, 300}, Case{200, 1, 200, 150}, Case{300, 1.5F, 450, 225}}) {
    SCOPED_TRACE(c.scale);
    auto request = render_request(*body.html, c.width, c.scale);
    const auto id = request.generation;
    view.send(std::move(request));
    auto got = view.answer(id);
    ASSERT_TRUE(got);
    ASSERT_TRUE(std::holds_alternative<rr::result::Frame>(*got)) << std::get<std::string>(*got);
    const auto& frame = std::get<rr::result::Frame>(*got);
    EXPECT_EQ(frame.image_width, c.width_px);
    EXPECT_EQ(frame.image_height, c.height_px);
    EXPECT_EQ(frame.pixels.width(), static_cast<int>(c.width_px));
    EXPECT_EQ(frame.pixels.height(), static_cast<int>(c.height_px));
    // Logical sizes: the band covers the page from its top.
    EXPECT_EQ(frame.document_height, 150.0F);
    EXPECT_EQ(frame.window_top, 0.0F);
    EXPECT_EQ(static_cast<float>(frame.image_height) / c.scale, 150.0F);
  }
  EXPECT_NE(view.poster_thread(), std::this_thread::get_id());
  EXPECT_GE(view.poster_stack(), rr::kRenderStackBytes);
}

TEST(ReaderRenderThread, HostileMailNeitherCrashesNorReachesOut) {
  Canary canary;
  const auto base = canary.base();
  RenderThread view;
  int painted = 0;
  for (int n = 0; n < 500; ++n) {
    SCOPED_TRACE(n);
    core::records::MailDetail d;
    d.subject = "h" + std::to_string(n);
    d.bodyHtml = test::reader::hostile_html(n, base);
    const auto body = choose_body(d);
    ASSERT_TRUE(body.html);
    // Dark adaptation rewrites the page too: half of them go through it.
    const auto dark = dark_mail_css(body.html, {n % 2 == 1, false, false});
    auto request = render_request(dark.html, n % 3 == 0 ? 320.0F : 600.0F, n % 4 == 0 ? 2.0F : 1.0F);
    const auto id = request.generation;
    view.send(rr::request::Scroll{0, 800});
    view.send(std::move(request));
    // A scroll into the page and a narrower width, as a reader does.
    view.send(rr::request::Scroll{3000, 3800});
    view.send(rr::request::Resize{280, 1});
    auto got = view.answer(id);
    ASSERT_TRUE(got) << "no answer";
    if (std::holds_alternative<rr::result::Frame>(*got)) ++painted;
  }
  // Pages past the layout budget are abandoned; the rest are painted.
  EXPECT_GT(painted, 400);
  // Whatever a stray fetch would have started has had time to connect.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(canary.connections(), 0);
}

// The address space the process has mapped, in MiB: a thread's stack
// counts whole, resident or not.
std::size_t mapped_mib() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7)) / 1024;
  }
  return 0;
}

// A reader going through a folder of hostile mail, each card dropped once
// its page came or was given up: a thread left by one message serves the
// next, so three threads at most serve sixty messages and the process's
// address space grows by no more than their stacks. Each card had a thread
// of its own before, and a session of 37 such messages ran the process out
// of threads; when the process joins its worker threads at its end, the
// waiting ones end too.
TEST(ReaderRenderThread, MessageAfterMessageAFewThreadsServeAndTheAddressSpaceStaysBounded) {
  Canary canary;
  const std::size_t before = mapped_mib();
  std::size_t most_mapped = before, most_alive = 0;
  std::set<long> threads;
  for (int n = 0; n < 60; ++n) {
    SCOPED_TRACE(n);
    core::records::MailDetail d;
    d.bodyHtml = test::reader::hostile_html(n * 7, canary.base());
    const auto body = choose_body(d);
    ASSERT_TRUE(body.html);
    {
      RenderThread view;
      auto request = render_request(*body.html, 600.0F, 1.0F);
      const auto id = request.generation;
      view.send(rr::request::Scroll{0, 800});
      view.send(std::move(request));
      ASSERT_TRUE(view.answer(id)) << "no answer";
      threads.insert(view.poster_tid());
    }
    most_alive = std::max(most_alive, rr::render_threads_alive());
    most_mapped = std::max(most_mapped, mapped_mib());
  }
  EXPECT_LE(threads.size(), 3u);
  EXPECT_LE(most_alive, 3u);
#if !defined(__SANITIZE_ADDRESS__)
  // (The sanitizer maps shadow memory of its own as the heap grows.)
  const std::size_t stacks_mib = 3 * (rr::kRenderStackBytes >> 20);
  EXPECT_LE(most_mapped - before, stacks_mib + 512) << "from " << before << " MiB";
#endif
  std::printf("60 messages: %zu render threads, address space %zu to at most %zu MiB\n", threads.size(), before,
              most_mapped);

  EXPECT_TRUE(shim::join_worker_threads(std::chrono::seconds(30))) << "hung: a render thread waits on";
  EXPECT_EQ(rr::render_threads_alive(), 0u);
}

}  // namespace
}  // namespace kelv::app::reader
