// Pages built to exhaust the reader's render thread: spans that ask the
// layout engine's table grid for billions of slots, nesting, a body of ten
// megabytes, a megabyte on one line. Each ends within the layout budget (or
// is given up, and stops) with the process under its memory ceiling. Time
// is the processor time of the thread that renders, as the watchdog counts
// it: other work on the machine does not stretch it.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "mailview/dom/give_up.h"
#include "mailview/page/engine_values.h"
#include "mailview/page/legacy.h"
#include "mailview/page/marking.h"
#include "mailview/page/nesting.h"
#include "mailview/page/sanitize.h"
#include "mailview/page/table_rules.h"
#include "mailview/page/table_spans.h"
#include "mailview/render/pipeline.h"
#include "mailview/render/render_threads.h"
#include "mailview/render/watchdog.h"
#include "support/cpu_time.h"
#include "support/peak_memory.h"

namespace kelv::mailview::render {
namespace {

constexpr std::size_t kCeilingMib = 400;
// A page ends within a second of processor time; builds with the sanitizers run several times
// slower and are given their longer layout budget and a half more.
constexpr std::chrono::milliseconds kEndWithin =
    kLayoutBudget > std::chrono::milliseconds(1000) ? kLayoutBudget * 3 / 2 : std::chrono::milliseconds(1000);

std::string repeated(std::string_view s, std::size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Page {
  const char* what;
  std::string html;
};

std::vector<Page> hostile_pages() {
  std::string words;
  while (words.size() < 10'000'000) words += "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ";
  return {
      {"one colspan of a million and 200 rows of 65534",
       "<table><tr><td colspan=1000000>a</td></tr>" + repeated("<tr><td colspan=65534>b</td></tr>", 200) +
           "</table>"},
      {"one rowspan of a million and 200 cells of 65534",
       "<table><tr><td rowspan=1000000>a</td>" + repeated("<td rowspan=65534>b</td>", 200) + "</tr>" +
           repeated("<tr><td>c</td></tr>", 200) + "</table>"},
      {"colspans on 5000 rows", "<table>" + repeated("<tr><td colspan=1000>a</td><td>b</td></tr>", 5000) + "</table>"},
      {"a grid of real cells, one wide row and many narrow",
       "<table><tr>" + repeated("<td>a</td>", 20000) + "</tr>" + repeated("<tr><td>b</td></tr>", 20000) + "</table>"},
      {"a grid of real cells in a table styled as a block",
       "<table style='display:block'><tr>" + repeated("<td>a</td>", 20000) + "</tr>" +
           repeated("<tr><td>b</td></tr>", 20000) + "</table>"},
      {"spans on cells laid out by style",
       "<div style='display:table'>" +
           repeated("<div style='display:table-row'><div style='display:table-cell' colspan=1000000>a</div></div>",
                    200) +
           "</div>"},
      {"a grid of cells laid out by style, one wide row and many narrow",
       "<div style='display:table'><div style='display:table-row'>" +
           repeated("<div style='display:table-cell'>a</div>", 20000) + "</div>" +
           repeated("<div style='display:table-row'><div style='display:table-cell'>b</div></div>", 20000) + "</div>"},
      {"10,000 nested tables", repeated("<table><tr><td>", 10000) + "fond" + repeated("</td></tr></table>", 10000)},
      {"10,000 nested divs", repeated("<div>", 10000) + "fond" + repeated("</div>", 10000)},
      {"ten megabytes of paragraphs", "<p>" + words + "</p>"},
      {"a megabyte on one line", "<pre>" + std::string(1'000'000, 'x') + "</pre>"},
      {"2,000 long descendant selectors over sixty nested divs",
       "<style>" + repeated("div div div div div div div div div p{color:red}\n", 2000) + "</style>" +
           repeated("<div>", 60) + repeated("<p>fond</p>", 200) + repeated("</div>", 60)},
      {"selectors that fail on their left-most part, at the edge of the style budget",
       "<style>" + repeated("x div div div p{color:red}\n", 2000) + "</style>" + repeated("<div>", 20) +
           repeated("<p>fond</p>", 200) + repeated("</div>", 20)},
      {"2,000 cheap selectors over 20,000 cells",
       "<style>" + [] {
         std::string css;
         for (int i = 0; i < 2000; ++i) css += ".c" + std::to_string(i) + " td{color:red}\n";
         return css;
       }() + "</style><table class=c1>" + repeated("<tr><td>a</td><td>b</td></tr>", 10'000) + "</table>"},
  };
}

// Seeds of the shapes (page_shapes.h) that failed, kept as they were
// found: each element's attributes compared with all before it (444 s); a
// sheet of rules without a ';' searched to its end for one at each rule
// (4.7 s); hundreds of thousands of nested lists unwrapped one by one in a
// parent's long list (10 s); a table of 46,000 rows whose cells the engine
// places by looking through the rows above (2 s); a grid of 357 by 357
// cells (401 MiB).
std::vector<Page> pages_found_by_shapes() {
  return {
      {"329,624 attributes on one element", "<p" + [] {
         std::string attributes;
         for (int i = 0; i < 329'624; ++i) attributes += " a" + std::to_string(i) + "=v";
         return attributes;
       }() + ">x</p>"},
      {"400,000 rules without a semicolon", "<style>" + repeated("div > p td {color:red}\n", 400'000) + "</style><p>t</p>"},
      {"702,316 nested lists", repeated("<ul><li>", 702'316) + "fond"},
      {"46,182 rows of one spanned cell", "<table>" + repeated("<tr><td colspan=1000 rowspan=3>s</td></tr>", 46'182) +
                                                "</table>"},
      {"a grid of 357 by 357 cells", "<table>" + repeated("<tr>" + repeated("<td>c</td>", 357) + "</tr>", 357) +
                                         "</table>"},
  };
}

// Pages that make one pass before the engine long by itself, or did
// (seconds, where the suite's other pages spread their time over the
// passes): each break looked for its place among a huge parent's children
// (the case below keeps that from coming back); each element's style
// is looked up through a hundred thousand rules; a million elements to
// parse.
std::vector<Page> pages_with_one_long_pass() {
  return {
      {"200,000 line breaks in one paragraph", "<p>" + repeated("<br>", 200'000) + "</p>"},
      {"a style sheet of 100,000 rules",
       "<style>" + repeated(".a{color:red} ", 100'000) + "</style>" + repeated("<p class=a>x</p>", 10'000)},
      {"a million empty paragraphs", repeated("<p></p>", 1'000'000)},
  };
}

TEST(HostileMailPages, EndInTimeUnderTheMemoryCeiling) {
  std::vector<Page> pages = hostile_pages();
  for (Page& p : pages_found_by_shapes()) pages.push_back(std::move(p));
  for (const Page& p : pages) {
    SCOPED_TRACE(p.what);
    test::PeakMemory peak;
    const test::CpuStopwatch cpu;
    bool given_up = false;
    try {
      auto mail = render_mail_document(p.html, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                       std::nullopt, 800, 1);
      (void)paint_mail_window(*mail, 0, 1500);
    } catch (const RenderBudgetExceeded&) {
      given_up = true;
    }
    const auto spent = cpu.elapsed();
    if (std::getenv("KELV_HOSTILE_FIGURES")) {
      std::fprintf(stderr, "%s: %lld ms of processor time, %zu MiB%s\n", p.what,
                   static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()),
                   peak.mib(), given_up ? ", given up" : "");
    }
    EXPECT_LE(spent, kEndWithin) << std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()
                                 << " ms of processor time" << (given_up ? ", given up" : ", painted");
    if (test::kMemoryFiguresMeaningful) {
      EXPECT_LE(peak.mib(), kCeilingMib);
    }
  }
}

// Once the watchdog gave a batch up, the engine's next call into the host
// stops the batch, in the layout and in the paint alike, whatever time the
// layout still had.
TEST(HostileMailPages, ABatchGivenUpStopsAtOnce) {
  std::string html;
  for (int i = 0; i < 500; ++i) html += "<p style='border:1px solid red'>ligne " + std::to_string(i) + "</p>";
  auto build = [&] {
    return render_mail_document(html, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                std::nullopt, 800, 1, std::chrono::hours(1));
  };
  auto mail = build();
  {
    WatchedBatch watch(std::chrono::hours(1), [] {});
    ASSERT_NO_THROW((void)paint_mail_window(*mail, 0, 1500));
    ASSERT_TRUE(watch.abandon_now());  // what the watchdog does at the deadline
    EXPECT_THROW((void)paint_mail_window(*mail, 0, 1500), RenderBudgetExceeded);
    EXPECT_THROW((void)build(), RenderBudgetExceeded);
  }
  // The next batch starts afresh.
  WatchedBatch next(std::chrono::hours(1), [] {});
  EXPECT_NO_THROW((void)paint_mail_window(*mail, 0, 1500));
}


// A batch the watchdog gives up while the page is still being prepared
// (parsed, bounded and restyled before the engine sees it) stops within
// 100 ms of processor time of the moment it was given up, in the middle of
// a pass as between two. (Once in the engine, its next call into the host
// stops it: the case above.)
TEST(HostileMailPages, PreparationGivenUpStopsWithinATenthOfASecond) {
  // Builds with the sanitizers run several times slower.
  constexpr std::chrono::milliseconds kStopWithin{kLayoutBudget > std::chrono::milliseconds(1000) ? 600 : 100};
  pthread_t self = pthread_self();
  clockid_t cpu{};
  ASSERT_EQ(pthread_getcpuclockid(self, &cpu), 0);
  auto cpu_now = [cpu] {
    timespec t{};
    clock_gettime(cpu, &t);
    return std::chrono::nanoseconds(std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec));
  };
  std::vector<Page> pages = hostile_pages();
  for (Page& p : pages_with_one_long_pass()) pages.push_back(std::move(p));
  // Not the nested lists yet: past the depth limit the page is parsed again
  // by the library, which cannot be stopped (414 ms after the give-up).
  for (Page& p : pages_found_by_shapes())
    if (std::string_view(p.what) != "702,316 nested lists") pages.push_back(std::move(p));
  for (const Page& p : pages) {
    SCOPED_TRACE(p.what);
    std::atomic<std::int64_t> given_up_at{-1};
    std::chrono::nanoseconds ended{};
    bool stopped = false;
    {
      WatchedBatch watch(std::chrono::milliseconds(20), [&] { given_up_at = cpu_now().count(); });
      try {
        (void)prepare_mail_document(p.html, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                    std::nullopt, 800, 1);
      } catch (const RenderBudgetExceeded&) {
        stopped = true;
      }
      ended = cpu_now();
      (void)watch.finish();
    }
    if (given_up_at < 0) continue;  // prepared before its budget ran out
    // What counts is the time spent after the give-up: a watchdog that
    // fires as the last pass ends finds the page prepared, not stopped.
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(ended - std::chrono::nanoseconds(given_up_at.load()));
    std::printf("%s: %lld ms of processor time after it was given up (%s)\n", p.what,
                static_cast<long long>(after.count()), stopped ? "stopped" : "prepared as it fired");
    EXPECT_LE(after.count(), kStopWithin.count());
  }
}

// The work of each pass that prepares a page for the engine, counted in the
// steps its loops report to the give-up check (a search through many
// siblings counts as the siblings it passes), stays proportional to the
// page: a pass that looks for every child's place among a huge parent's
// children does a number of steps that grows with the square of their
// number, and the reader has to give the page up.
thread_local std::size_t t_checks = 0;

TEST(HostileMailPages, EachPreparingPassDoesWorkInProportionToThePage) {
  struct Pass {
    const char* name;
    void (*run)(dom::Document&);
  };
  const Pass passes[] = {
      {"nesting", [](dom::Document& d) { (void)page::bound_nesting(d); }},
      {"table grids", [](dom::Document& d) { (void)page::bound_table_grids(d); }},
      {"blocked images", [](dom::Document& d) { (void)page::frame_blocked_images(d); }},
      {"empty lines", [](dom::Document& d) { (void)page::keep_empty_lines(d); }},
      {"tab stops", [](dom::Document& d) { (void)page::expand_tab_stops(d); }},
      {"engine values", [](dom::Document& d) { (void)page::rewrite_engine_values(d); }},
      {"table rules", [](dom::Document& d) { (void)page::apply_browser_table_rules(d, true); }},
      {"legacy attributes", [](dom::Document& d) { (void)page::convert_legacy_attributes(d, true); }},
      {"quotes", [](dom::Document& d) { (void)page::mark_quote_structure(d, page::default_quote_mark_options()); }},
  };
  std::vector<Page> pages = pages_with_one_long_pass();
  pages.push_back({"200,000 empty lines in one quote",
                   "<blockquote type=cite>" + repeated("<br>", 200'000) + "</blockquote>"});
  for (const Page& p : pages) {
    SCOPED_TRACE(p.what);
    dom::Document doc = dom::Document::parse(p.html);
    const dom::ScopedGiveUpCheck count([] { ++t_checks; });
    for (const Pass& pass : passes) {
      SCOPED_TRACE(pass.name);
      const std::size_t nodes = doc.node_count();
      t_checks = 0;
      pass.run(doc);
      const std::size_t steps = t_checks * dom::kGiveUpPollStride;
      if (std::getenv("KELV_HOSTILE_FIGURES")) {
        std::fprintf(stderr, "%s, %s: %zu nodes, about %zu steps\n", p.what, pass.name, nodes, steps);
      }
      // The passes take 1 to 7 steps a node; a search through the 200,000
      // siblings for each break took 3,200.
      EXPECT_LE(steps, 16 * nodes + dom::kGiveUpPollStride);
    }
  }
}

// The bytes of its stack a thread touched while running `work`, on a stack
// of `size` mapped afresh (a page never touched is not resident).
std::size_t stack_touched(std::size_t size, std::function<void()> work) {
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return size;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, base, size);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attr, [](void* w) -> void* { (*static_cast<std::function<void()>*>(w))(); return nullptr; }, &work);
  pthread_attr_destroy(&attr);
  if (started != 0) return size;
  pthread_join(thread, nullptr);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(size / page);
  mincore(base, size, resident.data());
  // The stack grows down: the lowest page touched is its deepest point.
  std::size_t deepest = resident.size();
  for (std::size_t i = 0; i < resident.size(); ++i) {
    if (resident[i] & 1) {
      deepest = i;
      break;
    }
  }
  munmap(base, size);
  return size - deepest * page;
}

// The deepest pages the page's bounds let through (ten thousand levels of
// each kind of element, selectors of thousands of parts) take a small part
// of a render thread's stack, itself no larger than the main thread's: a
// bound that stopped holding shows here long before a thread of the
// program would overflow.
TEST(HostileMailPages, TheDeepestPagesTakeASmallPartOfTheRenderStack) {
  // Builds with the sanitizers put a red zone around every frame.
#if defined(__SANITIZE_ADDRESS__)
  constexpr std::size_t kMost = kRenderStackBytes / 2;
#else
  constexpr std::size_t kMost = kRenderStackBytes / 8;
#endif
  const std::string elements[] = {
      "<div>", "<table><tr><td>", "<span>", "<b><i>", "<a href='https://example.org/'>", "<font color=red>",
      "<ul><li>", "<ol><li>", "<blockquote type=cite>", "<q>", "<div style='float:left'>",
      "<span style='display:inline-block'>", "<div style='position:absolute'>", "<div style='display:table-cell'>",
  };
  std::vector<Page> pages;
  for (const std::string& e : elements) pages.push_back({e.c_str(), repeated(e, 10'000) + "fond"});
  pages.push_back(
      {"a descendant selector of 2,000 parts", "<style>" + repeated("div ", 2000) + "{color:red}</style><div>x</div>"});
  pages.push_back({"a descendant selector of 2,000 parts over 300 divs",
                   "<style>" + repeated("div ", 2000) + "{color:red}</style>" + repeated("<div>", 300) + "x"});
  pages.push_back({"a child selector of 2,000 parts", "<style>" + repeated("div > ", 2000) + "div{color:red}</style>" +
                                                           repeated("<div>", 300) + "x"});
  pages.push_back({"2,000 nested negations",
                   "<style>" + repeated(":not(", 2000) + "div" + repeated(")", 2000) + "{color:red}</style><div>x</div>"});
  for (const Page& p : pages) {
    SCOPED_TRACE(p.what);
    const std::size_t used = stack_touched(kRenderStackBytes, [&] {
      try {
        auto mail = render_mail_document(p.html, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                         std::nullopt, 800, 1);
        (void)paint_mail_window(*mail, 0, 1500);
      } catch (const RenderBudgetExceeded&) {
      }
    });
    if (std::getenv("KELV_HOSTILE_FIGURES")) std::fprintf(stderr, "%s: %zu KiB of stack\n", p.what, used >> 10);
    EXPECT_LE(used, kMost) << (used >> 10) << " KiB of stack";
  }
}

}  // namespace
}  // namespace kelv::mailview::render
