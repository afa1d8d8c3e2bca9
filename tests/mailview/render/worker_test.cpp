#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <mutex>
#include <thread>

#include "mailview/render/batch.h"
#include "mailview/render/memory.h"
#include "mailview/render/worker.h"
#include "shim/heap.h"
#include "bombs.h"
#include "support/cpu_time.h"
#include "support/env_guard.h"

namespace kelv::mailview::render {
namespace {

using namespace request;

TEST(RenderBatch, FoldsRequests) {
  struct Case {
    const char* what;
    std::vector<MailViewRequest> in;
    bool render, clear, copy, fold, resize, scroll;
    std::vector<PointerKind> pointers;
  };
  const Pointer press{1, 1, PointerKind::Press, true, false};
  const Pointer move{2, 2, PointerKind::Move, true, false};
  const Pointer release{3, 3, PointerKind::Release, false, false};
  const Case cases[] = {
      {"resize before render is dropped", {Resize{300, 1}, Render{}}, true, false, false, false, false, false, {}},
      {"resize after render stays", {Render{}, Resize{300, 1}}, true, false, false, false, true, false, {}},
      {"render then clear", {Render{}, Clear{}}, false, true, false, false, false, false, {}},
      {"clear then render", {Clear{}, Render{}}, true, false, false, false, false, false, {}},
      {"pointer before render dropped", {press, Render{}, release}, true, false, false, false, false, false,
       {PointerKind::Release}},
      {"press move move release", {press, move, move, release}, false, false, false, false, false, false,
       {PointerKind::Press, PointerKind::Move, PointerKind::Release}},
      {"press move press", {press, move, press}, false, false, false, false, false, false,
       {PointerKind::Press, PointerKind::Move, PointerKind::Press}},
      {"scroll and copy survive a render", {Scroll{5, 6}, Copy{}, Render{}}, true, false, true, false, false,
       true, {}},
      {"fold cleared by clear", {Fold{true, true}, Clear{}}, false, true, false, false, false, false, {}},
  };
  for (const auto& c : cases) {
    Batch b;
    for (auto r : c.in) b.add(std::move(r));
    EXPECT_EQ(b.render.has_value(), c.render) << c.what;
    EXPECT_EQ(b.clear, c.clear) << c.what;
    EXPECT_EQ(b.copy, c.copy) << c.what;
    EXPECT_EQ(b.fold.has_value(), c.fold) << c.what;
    EXPECT_EQ(b.resize.has_value(), c.resize) << c.what;
    EXPECT_EQ(b.scroll.has_value(), c.scroll) << c.what;
    std::vector<PointerKind> kinds;
    for (const auto& p : b.pointers) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, c.pointers) << c.what;
  }
  // Fifty moves reach the page as one, the last.
  Batch b;
  for (int i = 0; i < 50; ++i) b.add(Pointer{float(i), float(i), PointerKind::Move, false, false});
  ASSERT_EQ(b.pointers.size(), 1u);
  EXPECT_EQ(b.pointers[0].x, 49.0f);
  EXPECT_EQ(pointer_kind_from(0), PointerKind::Press);
  EXPECT_EQ(pointer_kind_from(2), PointerKind::Release);
  EXPECT_EQ(pointer_kind_from(7), PointerKind::Move);
}

// A worker on a thread of the test; each `step` queues its requests as one
// batch and waits until the worker has posted what the batch produces.
class WorkerRun {
 public:
  explicit WorkerRun(WorkerLimits limits = {}) {
    auto [tx, rx] = shim::make_channel<MailViewRequest>();
    tx_.emplace(std::move(tx));
    thread_ = std::thread([this, limits, rx = std::move(rx)]() mutable {
      run_mail_view_worker(
          std::move(rx), 42,
          [this](MailViewEvent r) {
            std::lock_guard l(m_);
            EXPECT_EQ(r.view_id, 42u);
            results_.push_back(std::move(r.kind));
            cv_.notify_all();
          },
          limits);
    });
  }
  ~WorkerRun() {
    tx_.reset();
    thread_.join();
  }
  // Sends the batch; returns what it posted once `expected` results came (or
  // after a short quiet time when none are expected).
  std::vector<MailViewEventKind> step(std::vector<MailViewRequest> batch, std::size_t expected) {
    std::unique_lock l(m_);
    results_.clear();
    tx_->send_all(std::move(batch));
    if (expected == 0) {
      cv_.wait_for(l, std::chrono::milliseconds(300), [&] { return !results_.empty(); });
    } else {
      cv_.wait_for(l, std::chrono::seconds(20), [&] { return results_.size() >= expected; });
      cv_.wait_for(l, std::chrono::milliseconds(100), [&] { return results_.size() > expected; });
    }
    return results_;
  }

 private:
  std::optional<shim::Sender<MailViewRequest>> tx_;
  std::thread thread_;
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<MailViewEventKind> results_;
};

std::vector<std::string> labels(const std::vector<MailViewEventKind>& rs) {
  std::vector<std::string> out;
  for (const auto& r : rs) {
    if (auto* f = std::get_if<result::Frame>(&r)) out.push_back(f->reason.starts_with("analyse ") ? "analyse" : f->reason);
    if (std::holds_alternative<result::StructureFlags>(r)) out.push_back("faits");
    if (std::holds_alternative<result::Cursor>(r)) out.push_back("curseur");
    if (auto* l = std::get_if<result::OpenLink>(&r)) out.push_back("lien " + l->url);
    if (auto* c = std::get_if<result::CopyText>(&r)) out.push_back("copie " + c->text);
    if (auto* f = std::get_if<result::Panicked>(&r)) out.push_back("échec " + f->message);
    if (std::holds_alternative<result::RenderAbandoned>(r)) out.push_back("abandon");
  }
  return out;
}

Render render(std::string html, std::uint64_t id = 1) { return Render{std::move(html), RenderOptions{}, id, 400, 1}; }

const char* const kTwoParagraphs =
    "<body style='margin:0'><p style='margin:0 0 20px 0'>Premier</p><p style='margin:0'>"
    "<a href='https://example.org/x?a=1'>Second</a></p></body>";

TEST(RenderWorker, RenderResizeAndClear) {
  WorkerRun w;
  const auto a = w.step({render("<p>a</p>", 7), Resize{500, 2}}, 3);
  EXPECT_EQ(labels(a), (std::vector<std::string>{"analyse", "faits", "largeur"}));
  const auto& frame = std::get<result::Frame>(a[2]);
  EXPECT_EQ(frame.image_width, 1000u);
  EXPECT_EQ(frame.generation, 7u);
  EXPECT_EQ(frame.pixels.width(), 1000);
  EXPECT_GE(frame.document_height, 1.0f);

  EXPECT_EQ(labels(w.step({Resize{300, 1}, render("<p>b</p>", 8)}, 2)),
            (std::vector<std::string>{"analyse", "faits"}));
  EXPECT_TRUE(w.step({render("<p>c</p>", 9), Clear{}}, 0).empty());
  EXPECT_TRUE(w.step({Resize{300, 1}}, 0).empty());  // no page after the clear
  EXPECT_EQ(labels(w.step({Clear{}, render("<p>d</p>", 10)}, 2)), (std::vector<std::string>{"analyse", "faits"}));
  // The same size again still lays out and paints.
  EXPECT_EQ(labels(w.step({Resize{400, 1}}, 1)), (std::vector<std::string>{"largeur"}));
}

TEST(RenderWorker, PointerSelectionCopyAndLinks) {
  WorkerRun w;
  w.step({render(kTwoParagraphs)}, 2);
  EXPECT_TRUE(w.step({Copy{}}, 0).empty());  // nothing selected

  const auto sel = w.step({Pointer{1, 5, PointerKind::Press, true, false}, Pointer{60, 40, PointerKind::Move, true, false},
                           Pointer{80, 45, PointerKind::Move, true, false}, Pointer{300, 45, PointerKind::Release, false, false},
                           Copy{}},
                          2);
  const auto l = labels(sel);
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(), "copie Premier\nSecond");
  EXPECT_NE(std::find(l.begin(), l.end(), "sélection"), l.end());

  // A click on the link: the link comes after the batch's pointer results.
  const auto click = labels(w.step({Pointer{10, 45, PointerKind::Press, true, false},
                                    Pointer{10, 45, PointerKind::Release, false, false}},
                                   2));
  ASSERT_FALSE(click.empty());
  EXPECT_EQ(click.back(), "lien https://example.org/x?a=1");
}

TEST(RenderWorker, CaughtPanicAndRecovery) {
  kelv::test::EnvGuard env;
  env.set("KELV_ESSAI_PANIQUE", "");
  WorkerRun w;
  const auto failed = w.step({render("<p>a</p>", 3)}, 1);
  ASSERT_EQ(failed.size(), 1u);
  const auto& f = std::get<result::Panicked>(failed[0]);
  EXPECT_EQ(f.message, "panique provoquée pour l'essai");
  EXPECT_EQ(f.generation, 3u);
  // No page: later requests post nothing until the next Render.
  EXPECT_TRUE(w.step({Resize{300, 1}, Fold{true, true}, Copy{}}, 0).empty());

  env.set("KELV_ESSAI_PANIQUE", "jamais-dans-la-page");
  EXPECT_EQ(labels(w.step({render("<p>b</p>", 4)}, 2)), (std::vector<std::string>{"analyse", "faits"}));
  env.set("KELV_ESSAI_PANIQUE", std::nullopt);
  EXPECT_EQ(labels(w.step({render("<p>c</p>", 5)}, 2)), (std::vector<std::string>{"analyse", "faits"}));
  // A value that is not valid UTF-8 is no trigger, even when the page holds
  // the same bytes.
  env.set("KELV_ESSAI_PANIQUE", "\xff\xfe");
  EXPECT_EQ(labels(w.step({render("<p>\xff\xfe</p>", 6)}, 2)), (std::vector<std::string>{"analyse", "faits"}));
}

// Layout bombs: nested CSS tables on blocks and inline elements, and nested
// tables around a long text. With the nesting bound they are laid out
// flattened; without it the watchdog gives the page up at its budget, though
// the engine never stops by itself, and the worker serves the next page.
TEST(RenderWorker, LayoutBombsEndInTime) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "under the sanitizers the flattened pages take longer than the layout budget they are calibrated for; the normal build checks them";
#endif
  const std::string bombs[] = {test::css_table_bomb("div", 14, true), test::css_table_bomb("span", 14, true),
                               test::nested_table_bomb(7, 20000)};
  // A generous bound, on the process's processor time (the page is laid out
  // on the worker's thread): the figures themselves are measured by the
  // bench.
  constexpr auto kGenerous = std::chrono::seconds(5);
  {
    WorkerRun bounded;
    // The whole page in view: its first frame is all of it.
    bounded.step({Scroll{0, 1e6}}, 0);
    for (const auto& html : bombs) {
      const kelv::test::CpuStopwatch cpu(kelv::test::CpuStopwatch::Process);
      EXPECT_EQ(labels(bounded.step({render(html, 5)}, 2)), (std::vector<std::string>{"analyse", "faits"}));
      EXPECT_LT(cpu.elapsed(), kGenerous);
    }
  }
  WorkerLimits unbounded;
  unbounded.nesting = {1000, 1000, 1e30};
  WorkerRun w(unbounded);
  w.step({Scroll{0, 1e6}}, 0);
  for (const auto& html : bombs) {
    const kelv::test::CpuStopwatch cpu(kelv::test::CpuStopwatch::Process);
    const auto out = w.step({render(html, 6)}, 1);
    EXPECT_LT(cpu.elapsed(), kGenerous);
    ASSERT_EQ(labels(out), (std::vector<std::string>{"abandon"}));
    EXPECT_EQ(std::get<result::RenderAbandoned>(out[0]).generation, 6u);
    // Whatever the engine finishes later for that page is dropped; the next
    // page is served.
    EXPECT_EQ(labels(w.step({render("<p>suite</p>", 7)}, 2)), (std::vector<std::string>{"analyse", "faits"}));
  }
}

// A page taller than the visible range comes first as the band in view,
// then as the whole of its window, once no request waits; a request that
// paints the page meanwhile paints the whole window, and no rest follows.
TEST(RenderWorker, FirstFrameIsTheBandInViewThenTheRest) {
  const std::string tall =
      "<body style='margin:0'><div style='height:3000px;background:#00c800'>haut</div></body>";
  struct Case {
    const char* what;
    request::Scroll visible;
    std::vector<std::string> posted;
    std::vector<std::pair<float, std::uint32_t>> frames;  // window top, image height
  };
  const Case cases[] = {
      {"the top in view", {0, 600}, {"analyse", "faits", "suite"}, {{0, 600}, {0, 3000}}},
      {"further down", {1000.5f, 1600}, {"analyse", "faits", "suite"}, {{1000, 600}, {0, 3000}}},
      {"the whole page in view", {0, 5000}, {"analyse", "faits"}, {{0, 3000}}},
  };
  for (const auto& c : cases) {
    WorkerRun w;
    w.step({c.visible}, 0);
    const auto out = w.step({render(tall, 9)}, c.posted.size());
    EXPECT_EQ(labels(out), c.posted) << c.what;
    std::vector<std::pair<float, std::uint32_t>> frames;
    for (const auto& r : out)
      if (auto* f = std::get_if<result::Frame>(&r)) {
        frames.emplace_back(f->window_top, f->image_height);
        EXPECT_EQ(f->document_height, 3000.0f) << c.what;
        EXPECT_EQ(f->generation, 9u) << c.what;
      }
    EXPECT_EQ(frames, c.frames) << c.what;
  }
  // A resize with the page paints the whole window at once.
  WorkerRun w;
  w.step({Scroll{0, 600}}, 0);
  const auto out = w.step({render(tall, 10), Resize{500, 1}}, 3);
  EXPECT_EQ(labels(out), (std::vector<std::string>{"analyse", "faits", "largeur"}));
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::get<result::Frame>(out[2]).image_height, 3000u);
}

// A long page sent alone shows its beginning first, built as a page of its
// own, then the whole; with other requests in its batch, or when its
// beginning does not fill the view, it is built whole at once.
TEST(RenderWorker, ALongPageShowsItsBeginningFirst) {
  std::string long_page = "<body style='margin:0'>";
  for (int i = 0; i < 2000; ++i) long_page += "<div style='height:20px'>Ligne " + std::to_string(i) + "</div>";
  long_page += "</body>";
  struct Case {
    const char* what;
    request::Scroll visible;
    bool with_resize;
    std::vector<std::string> posted;
    bool beginning_first;
  };
  const Case cases[] = {
      {"alone", {0, 600}, false, {"analyse", "faits", "suite"}, true},
      {"with a resize", {0, 600}, true, {"analyse", "faits", "largeur"}, false},
      {"viewed further than its beginning reaches", {30000, 30600}, false, {"analyse", "faits", "suite"}, false},
  };
  for (const auto& c : cases) {
    WorkerRun w;
    w.step({c.visible}, 0);
    std::vector<MailViewRequest> batch{render(long_page, 11)};
    if (c.with_resize) batch.push_back(Resize{400, 1});
    const auto out = w.step(std::move(batch), c.posted.size());
    ASSERT_EQ(labels(out), c.posted) << c.what;
    const auto& first = std::get<result::Frame>(out[0]);
    const auto& last = std::get<result::Frame>(out[2]);
    EXPECT_EQ(last.document_height, 40000.0f) << c.what;
    EXPECT_EQ(first.document_height < last.document_height, c.beginning_first) << c.what;
    EXPECT_EQ(first.generation, 11u) << c.what;
    EXPECT_EQ(last.generation, 11u) << c.what;
    // The first frame is the band in view.
    EXPECT_EQ(first.window_top, c.visible.top) << c.what;
  }
}

// What one batch posts, in the order the reader relies on: the build's
// frame, its structure, the fold's and the resize's frames, then the pointer
// results and the links, the copied text last. A page sent without marking
// options posts no structure.
TEST(RenderWorker, OneBatchPostsInItsOrder) {
  const std::string quoted = std::string(kTwoParagraphs).replace(std::string(kTwoParagraphs).find("</body>"), 7,
                                                                 "<blockquote type='cite'><p>cité</p></blockquote>"
                                                                 "</body>");
  const Pointer press_link{10, 45, PointerKind::Press, true, false};
  const Pointer release_link{10, 45, PointerKind::Release, false, false};
  const Pointer drag_from{1, 5, PointerKind::Press, true, false};
  const Pointer drag_to{300, 45, PointerKind::Release, false, false};
  struct Case {
    const char* what;
    std::vector<MailViewRequest> batch;
    std::vector<std::string> posted;
  };
  const Case cases[] = {
      {"fold, resize and a click on the link",
       {render(quoted, 3), Fold{true, true}, Resize{400, 1}, press_link, release_link},
       {"analyse", "faits", "repli", "largeur", "curseur", "lien https://example.org/x?a=1"}},
      {"a selection copied", {render(kTwoParagraphs, 4), drag_from, drag_to, Copy{}},
       {"analyse", "faits", "sélection", "copie Premier\nSecond"}},
      {"no marking options", {Render{quoted, std::nullopt, 5, 400, 1}, Fold{true, true}}, {"analyse"}},
  };
  for (const auto& c : cases) {
    WorkerRun w;
    EXPECT_EQ(labels(w.step(c.batch, c.posted.size())), c.posted) << c.what;
  }
}

TEST(RenderWorker, ScrollSetsTheBandOfTheFirstPaint) {
  std::string tall = "<body style='margin:0'>";
  for (int i = 0; i < 400; ++i) tall += "<div style='height:50px'>ligne</div>";
  tall += "</body>";
  WorkerRun w;
  const auto a = w.step({Scroll{9000, 9800}, render(tall)}, 3);
  ASSERT_EQ(labels(a), (std::vector<std::string>{"analyse", "faits", "suite"}));
  // The band in view first, then the window around it.
  const auto& band = std::get<result::Frame>(a[0]);
  EXPECT_EQ(band.window_top, 9000.0f);
  EXPECT_EQ(band.image_height, 800u);
  const auto& frame = std::get<result::Frame>(a[2]);
  EXPECT_EQ(frame.window_top, 7680.0f);
  EXPECT_EQ(frame.image_height, 11264u - 7680u);
  EXPECT_EQ(frame.document_height, 20000.0f);
  EXPECT_TRUE(w.step({Scroll{8000, 8800}}, 0).empty());
  EXPECT_EQ(labels(w.step({Scroll{7900, 8700}}, 1)), (std::vector<std::string>{"défilement"}));
}

}  // namespace
}  // namespace kelv::mailview::render

namespace kelv::mailview::render {
namespace {

// The heap as the program sets it up before its first thread, so that the
// measure below is the one the program's render thread sees.
[[maybe_unused]] const bool kProgramHeap = (shim::use_shared_heap_arenas(), true);

// Resident size after the heap gave back what it could (as the worker
// does after a Clear), so both sides are measured alike.
std::size_t resident_bytes() {
  trim_memory();
  std::ifstream in("/proc/self/statm");
  std::size_t pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

TEST(RenderWorker, MemoryGoesBackAfterClear) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine; the normal build measures what a render gives back";
#endif
  std::string big = "<body>";
  for (int i = 0; big.size() < 300'000; ++i) {
    big += "<p>Paragraphe " + std::to_string(i) + " avec <b>du gras</b>, <i>de l'italique</i> et un "
           "<a href='https://example.org/" + std::to_string(i) + "'>lien</a>.</p>";
  }
  big += "</body>";
  WorkerRun w;
  // First rounds load fonts and the engine's own caches.
  for (int round = 0; round < 2; ++round) {
    w.step({render(big, 1)}, 3);
    w.step({Clear{}}, 0);
  }
  const std::size_t before = resident_bytes();
  // The page's band in view, its facts, and the rest of its window.
  auto built = w.step({render(big, 2)}, 3);
  ASSERT_EQ(built.size(), 3u);
  const std::size_t during = resident_bytes();
  built.clear();  // the interface lets go of the picture
  w.step({Clear{}}, 0);
  const std::size_t after = resident_bytes();
  ASSERT_GT(during, before);
  // What the render took goes back. With the program's few arenas a thread's
  // arena keeps some megabytes after a trim, varying from run to run, so
  // the measure is what was given back of what the render took: a page kept
  // after its Clear would give back nothing.
  const double taken = static_cast<double>(during - before);
  const double kept = after > before ? static_cast<double>(after - before) : 0.0;
  EXPECT_LE(kept, 0.25 * taken) << "before " << before << " during " << during << " after " << after;
}

}  // namespace
}  // namespace kelv::mailview::render
