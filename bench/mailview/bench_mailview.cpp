// Mail view figures:
//   first_frame_ms_<case>    the reader's path to a message's first frame: the body
//                            chosen and prepared as the reader does, sent to a render
//                            thread with the visible range (1,000 × 800), up to the
//                            first frame's arrival; median and range of 7 runs, each
//                            paired with the browser's on the same prepared page
//   sanitize_and_plan_ms_<case>  of the same runs, the window's side of that path: the
//                            body chosen and sanitised, and what "Show images" would
//                            fetch planned (the reader does it before it sends the page)
//   whole_page_frame_ms_<case>  the same runs up to their last frame: the page laid
//                            out whole and the window around the view painted
//   chromium_first_frame_ms_<case>  a warm headless Chromium (1,000 × 800): from the
//                            navigation to its load event and first contentful paint
//                            (the later of the two), same runs alternating with ours
//   chromium_screenshot_ms_<case>  the screenshot taken after that, apart
//   first_frame_vs_chromium_ratio_<case>  pair by pair, median and range; goal lines
//                            for newsletters shown whole (50 KB ≤ 0.25, 300 KB ≤ 0.5,
//                            1 MiB ≤ 0.5). The cases: the mail view's generated
//                            newsletters of the usual shape (tests/mailview/corpus: a
//                            100 % wrapper table holding a centred 600-pixel table) at
//                            50 KB, 300 KB and 1 MiB with their images on the sender's
//                            server (the corpus holds no newsletter); the nested-table
//                            and hybrid-column families at the same sizes, without goal;
//                            and the corpus message (bench/data/mail-corpus) whose first
//                            frame is the slowest, found by opening every one three times.
//                            The load average is printed before and after.
//   to_pixels_median_ms_<size>  the reader's path from a message's HTML to the pixels of
//                            its first screen (sanitise, build, first paint) for the
//                            50 KB and 300 KB newsletters, median of 15 (goal 50 KB ≤ 20 ms)
//   unquoted_to_pixels_median_ms_<size>  the same newsletters sent as they are, not
//                            quoted in a reply (no fold hides them), median of 15
//   worker_to_pixels_median_ms_50kb  the prepared 50 KB newsletter as sent, given to a
//                            render thread that shows another page, from the request
//                            to its first frame's arrival (the old page replaced), median of 15
//   chromium_to_pixels_median_ms_<size>  a warm headless Chromium on the same prepared
//                            files: navigation to screenshot, median of 15
//   to_pixels_vs_chromium_ratio_<size>  the two medians' ratio (goal 300 KB ≤ 0.5)
//   sanitize_ms_per_mib      preparing a 1 MiB newsletter, median of 5 (goal ≤ 20 ms)
//   sanitize_ms_per_mib_<file>  the same for 1 MiB mails of seven shapes, median of 7
//                            (goal ≤ 20 ms each), and sanitize_fast_parse_<file>: 1 when
//                            the fast parse answered it, 0 when the parser library did
//   build_p95_ms_<size>      build (parse, page passes, layout) of generated mails of
//                            10 to 300 KB, 95th percentile over 20 runs (goal ≤ 80 ms)
//   paint_1600x2048_ms       paint of a 1,600 × 2,048 device-pixel window (goal ≤ 20 ms)
//   idle_workers_cpu_pct     CPU of 20 idle render threads holding a page, in percent of
//                            one core over 3 s (goal < 2 %)
//   text_first_band_ms_10mb  a 10 MB plain text on its thread: split, the screen
//                            measured and its band painted (goal: first screen ≤ 100 ms)
//   text_measured_ms_10mb    the same text measured to its full height after that
//   text_worker_first_frame_ms_10mb  the same text sent to its thread as the reader
//                            sends it: from the request to the first band's arrival
//   text_worker_answer_max_ms_10mb  while that thread measures the rest, the longest
//                            wait for the band of a stretch scrolled to, over 20 scrolls
//                            (what the window waits for; its own thread never waits)
//   pdf_first_page_ms        open and first page at width 720, and the same with pdftoppm
//   pdf_vs_pdftoppm_ratio    the two times' ratio (goal ≤ 1.5)
// "--first-frames" runs the first frames beside the browser's alone, and
// "--first-frame KB N" the reader's first frame of the generated newsletter
// of KB kilobytes N times, without the browser (for a profile); "--prepare
// KB N" its body chosen and its remote content planned, each apart, with its
// images on the page and on the sender's server.
// "--sanitize" runs the sanitising figures alone, and "--sanitize NAME" those
// of the one shape of that name (for a profile of it); "--unquoted" the 50 KB
// unquoted newsletter to pixels alone, over 200 runs, and through the render
// thread (both for profiles); "--unquoted N" over N runs alone, and
// "--quoted N" the quoted 50 KB newsletter over N runs.
#include <QGuiApplication>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string_view>
#include <iterator>
#include <thread>
#include <vector>

#include <filesystem>

#include "app/reader/body_choice.h"
#include "app/reader/dark_mail.h"
#include "core/mail/imap/detail.h"
#include "mailview/corpus/mail_corpus.h"
#include "mailview/dom/document.h"
#include "mailview/headless_browser.h"
#include "mailview/page/remote_plan.h"
#include "mailview/page/sanitize.h"
#include "mailview/render/pipeline.h"
#include "mailview/render/worker.h"
#include "mailview/textpage/text_page.h"
#include "mailview/textpage/text_page_worker.h"
#include "pdfview/pdf_document.h"
#include "support/bench_print.h"

extern char** environ;

using namespace kelv::mailview;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A reply quoting a newsletter-like message with tables; or, not quoted,
// the newsletter itself.
std::string mail_of(std::size_t bytes, bool quoted = true) {
  std::string h = quoted ? "<html><body style='font-family:sans-serif'><div>Merci pour ces nouvelles.</div>"
                           "<div>Le 2 mai, Alice a écrit :</div><blockquote type='cite'>"
                         : "<html><body style='font-family:sans-serif'><div>Nouvelles du mois</div><div>";
  for (int i = 0; h.size() < bytes; ++i) {
    h += "<table width='600' cellpadding='8' border='0'><tr><td valign='top' bgcolor='#eef'><font face='Georgia' "
         "size='3'>Article " + std::to_string(i) + "</font></td><td><p>Lorem ipsum dolor sit amet, consectetur "
         "adipiscing elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua. <a href='https://"
         "example.org/" + std::to_string(i) + "'>Lire la suite</a></p></td></tr></table>";
  }
  return h + (quoted ? "</blockquote></body></html>" : "</div></body></html>");
}

// The same page with its images on the sender's server, as newsletters
// are sent: each data: image becomes an address of its own.
std::string remote_images(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  std::size_t n = 0;
  for (std::size_t at = 0;;) {
    const auto data = html.find("\"data:image/", at);
    if (data == std::string_view::npos) {
      out.append(html.substr(at));
      return out;
    }
    const auto end = html.find('"', data + 1);
    if (end == std::string_view::npos) {
      out.append(html.substr(at));
      return out;
    }
    out.append(html.substr(at, data + 1 - at));
    out += "https://img.shop.example.com/n/" + std::to_string(n++) + ".png?utm_source=mail&amp;u=42";
    at = end;
  }
}

// The generated newsletter of a family at a size (one seed for every run,
// so that two runs measure the same pages), as it is sent: its images on
// the sender's server (the reader blocks them and plans what "Show images"
// would fetch); `remote` false keeps them on the page as data: images.
constexpr std::uint64_t kNewsletterSeed = 7;
std::string newsletter(corpus::Family family, std::size_t bytes, bool remote = true) {
  std::string html = corpus::generate_page(family, bytes, kNewsletterSeed).html;
  return remote ? remote_images(html) : html;
}

double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double run_pdftoppm(const std::string& pdf) {
  std::vector<std::string> args = {"pdftoppm", "-f", "1", "-l", "1", "-scale-to-x", "720", "-scale-to-y", "-1",
                                   "-png", pdf, "/tmp/bench_mailview_pdftoppm"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto t0 = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "pdftoppm", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return ms_since(t0);
}

}  // namespace

double median_of(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t.empty() ? -1 : t[t.size() / 2];
}

// The reader's path to the first screen: the page prepared, built and its
// first window painted, as the render thread does before its first frame.
double ours_to_pixels_ms(const std::string& message_html,
                         std::chrono::milliseconds budget = render::kLayoutBudget) {
  const auto t0 = Clock::now();
  const std::string page = page::prepare_html(message_html, {}).html;
  auto mail = render::render_mail_document(page, std::make_shared<render::ResourceProvider>(),
                                           std::make_shared<render::LinkQueue>(), page::default_quote_mark_options(),
                                           800, 1, budget, {});
  const auto w = render::paint_mail_window(*mail, 0, 600);
  (void)w;
  return ms_since(t0);
}

// The render thread's path: a page replacing the one it shows, from the
// request to the arrival of the new page's first frame.
void worker_to_pixels_figure() {
  std::mutex m;
  std::condition_variable cv;
  std::uint64_t framed = 0;
  auto worker = render::start_mail_view_worker(1, [&](render::MailViewEvent r) {
    if (auto* f = std::get_if<render::result::Frame>(&r.kind)) {
      std::lock_guard lock(m);
      framed = std::max(framed, f->generation);
      cv.notify_all();
    }
  }).value();
  const std::string pages[2] = {page::prepare_html(mail_of(50 * 1024, false), {}).html,
                                page::prepare_html(mail_of(50 * 1024, false) + "<p>Fin</p>", {}).html};
  std::vector<double> t;
  for (std::uint64_t id = 1; id <= 17; ++id) {
    const auto t0 = Clock::now();
    // As the reader does: the visible part of the body, then the page.
    worker.send(render::request::Scroll{0, 600});
    worker.send(render::request::Render{pages[id % 2], render::RenderOptions{}, id, 800, 1});
    std::unique_lock lock(m);
    cv.wait_for(lock, std::chrono::seconds(30), [&] { return framed >= id; });
    if (id > 2) t.push_back(ms_since(t0));  // the first two warm fonts and caches
    lock.unlock();
    // The page is looked at for a while before the next one is opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  kelv::bench::print("worker_to_pixels_median_ms_50kb", median_of(t), "ms");
}

// --- First frames beside Chromium's ----------------------------------------

// A message as the reader opens it, and where it comes from.
struct Shown {
  std::string name;
  kelv::core::records::MailDetail detail;
};

std::optional<kelv::core::records::MailDetail> detail_of_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto parsed = kelv::core::mail::imap::parse_email_detail(0, "INBOX", raw, true, false);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The reader's path to a message's first frame, as the reader opens a
// message: the body chosen and prepared (sanitised), its colours left as
// they are in a light window, a render thread of the message's own started,
// the visible range and the page sent at 1,000 pixels, up to the arrival
// of its first frame. The prepared page is left in `page` (for the browser).
class FirstFrames {
 public:
  static constexpr float kWidth = 1000;
  static constexpr float kVisible = 800;

  // -1 when the message is no painted page (a plain text without quotes)
  // or its frame did not come.
  double ms(const kelv::core::records::MailDetail& detail, std::string* page = nullptr) {
    const std::uint64_t id = ++generation_;
    const auto t0 = Clock::now();
    auto body = kelv::app::reader::choose_body(detail);
    if (!body.html) return -1;
    // The reader decides what "Show images" would fetch before it sends
    // the page, on the message as written (see ReaderSecurity).
    if (!body.html_unblocked.empty())
      (void)page::plan_remote_content(detail.bodyHtml ? *detail.bodyHtml : body.html_unblocked);
    prepare_ms_ = ms_since(t0);
    auto shown = kelv::app::reader::dark_mail_css(body.html, {});
    if (page) *page = shown.html;
    // The message shown before keeps its own thread until it goes, as a
    // card of the reader does.
    auto worker = render::start_mail_view_worker(id, [this](render::MailViewEvent r) {
      if (std::holds_alternative<render::result::RenderAbandoned>(r.kind)) {
        std::lock_guard lock(m_);
        ++abandoned_;
      }
      if (auto* f = std::get_if<render::result::Frame>(&r.kind)) {
        std::lock_guard lock(m_);
        framed_ = std::max(framed_, f->generation);
        ++frames_;
        last_frame_ = Clock::now();
        cv_.notify_all();
      }
    }).value();
    worker.send(render::request::Scroll{0, kVisible});
    worker.send(render::request::Render{std::move(shown.html), render::RenderOptions{}, id, kWidth, 1});
    std::unique_lock lock(m_);
    if (!cv_.wait_for(lock, std::chrono::seconds(30), [&] { return framed_ >= id; })) return -1;
    const double t = ms_since(t0);
    // The rest of the page is laid out and painted after the first frame:
    // it is done before the next message is opened. No frame for longer
    // than the layout budget means none is coming.
    for (std::uint64_t seen = frames_;; seen = frames_) {
      if (!cv_.wait_for(lock, render::kLayoutBudget + std::chrono::milliseconds(300),
                        [&] { return frames_ > seen; }))
        break;
    }
    whole_ms_ = std::chrono::duration<double, std::milli>(last_frame_ - t0).count();
    lock.unlock();
    previous_ = std::move(worker);
    return t;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::uint64_t framed_ = 0;
  std::uint64_t frames_ = 0;
  std::uint64_t generation_ = 0;
  std::optional<kelv::shim::Sender<render::MailViewRequest>> previous_;
  Clock::time_point last_frame_{};
  double whole_ms_ = -1;
  double prepare_ms_ = -1;
  std::uint64_t abandoned_ = 0;

 public:
  // Pages given up for their layout budget so far.
  std::uint64_t abandoned() {
    std::lock_guard lock(m_);
    return abandoned_;
  }
  // The last run's time to its last frame: the page laid out whole and the
  // window around the view painted (the work the first frame leaves for
  // after it).
  double whole_ms() const { return whole_ms_; }
  // The last run's body chosen, sanitised and its remote content planned:
  // the part of the first frame spent on the window's side.
  double prepare_ms() const { return prepare_ms_; }
};

struct Range {
  double median = -1, low = -1, high = -1;
};

Range range_of(std::vector<double> v) {
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front(), v.back()};
}

// Alternating pairs, ours then the browser's, after one warm run of each;
// the ratio pair by pair. Prints the figures and, with a goal, its line.
void compare_first_frames(FirstFrames& ours, kelv::bench::HeadlessBrowser* browser, const Shown& shown,
                          std::optional<double> goal) {
  constexpr int kPairs = 7;
  std::string page;
  if (ours.ms(shown.detail, &page) < 0) {
    std::printf("# %s: no painted page\n", shown.name.c_str());
    return;
  }
  const std::string file = "/tmp/bench_mailview_" + shown.name + ".html";
  std::ofstream(file, std::ios::binary) << page;
  kelv::bench::print("page_bytes_" + shown.name, static_cast<double>(page.size()), "B");
  if (browser) (void)browser->load_times(file);
  std::vector<double> mine, whole, prepare, first, shot, ratio;
  for (int i = 0; i < kPairs; ++i) {
    mine.push_back(ours.ms(shown.detail));
    whole.push_back(ours.whole_ms());
    prepare.push_back(ours.prepare_ms());
    if (!browser) continue;
    const auto t = browser->load_times(file);
    if (t.first_frame_ms <= 0 || t.screenshot_ms < 0) continue;
    first.push_back(t.first_frame_ms);
    shot.push_back(t.screenshot_ms);
    ratio.push_back(mine.back() / t.first_frame_ms);
  }
  const Range m = range_of(mine);
  std::printf("%s %.3f ms (%.1f to %.1f)\n", ("first_frame_ms_" + shown.name).c_str(), m.median, m.low, m.high);
  const Range pr = range_of(prepare);
  std::printf("%s %.3f ms (%.1f to %.1f)\n", ("sanitize_and_plan_ms_" + shown.name).c_str(), pr.median, pr.low,
              pr.high);
  const Range wh = range_of(whole);
  std::printf("%s %.3f ms (%.1f to %.1f)\n", ("whole_page_frame_ms_" + shown.name).c_str(), wh.median, wh.low,
              wh.high);
  if (ratio.size() < static_cast<std::size_t>(kPairs)) {
    std::printf("# chromium unavailable or unanswered: no ratio for %s\n", shown.name.c_str());
    return;
  }
  const Range c = range_of(first), sc = range_of(shot), r = range_of(ratio);
  std::printf("%s %.3f ms (%.1f to %.1f)\n", ("chromium_first_frame_ms_" + shown.name).c_str(), c.median, c.low,
              c.high);
  std::printf("%s %.3f ms (%.1f to %.1f)\n", ("chromium_screenshot_ms_" + shown.name).c_str(), sc.median, sc.low,
              sc.high);
  std::printf("%s %.3f x (%.3f to %.3f, %d pairs)\n", ("first_frame_vs_chromium_ratio_" + shown.name).c_str(),
              r.median, r.low, r.high, kPairs);
  if (goal) {
    std::printf("goal first_frame_%s program=%.1fms peer=%.1fms ratio=%.3f holds=%s\n", shown.name.c_str(),
                m.median, c.median, r.median, r.median <= *goal ? "yes" : "no");
  }
  std::fflush(stdout);
}

// The reader's first frames of newsletters shown whole and of the corpus's
// slowest message, beside a warm headless Chromium's on the same prepared
// pages in the same run (its time to the first frame it paints, the
// screenshot after it apart).
void first_frame_figures() {
  std::printf("# load average at start: %s\n", load_average().c_str());
  auto browser = kelv::bench::HeadlessBrowser::start(static_cast<int>(FirstFrames::kWidth),
                                                     static_cast<int>(FirstFrames::kVisible));
  if (browser) std::printf("# peer: headless %s over its DevTools pipe\n", browser->version().c_str());
  FirstFrames ours;
  // The corpus holds no newsletter: they are the mail view's generated
  // ones of the usual shape (a 100 % wrapper table holding a centred
  // 600-pixel table, style block, media queries, grids, buttons), shown
  // whole as sent; the other newsletter families beside them, without goal.
  std::printf("# newsletters: generated, seed %llu (tests/mailview/corpus), images on the sender's server\n",
              static_cast<unsigned long long>(kNewsletterSeed));
  const std::pair<const char*, std::size_t> sizes[] = {{"50kb", 50 * 1024}, {"300kb", 300 * 1024},
                                                       {"1mib", 1024 * 1024}};
  const double goals[] = {0.25, 0.5, 0.5};
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    Shown s;
    s.name = std::string("newsletter_") + sizes[i].first;
    s.detail.bodyHtml = newsletter(corpus::Family::CentredNewsletter, sizes[i].second);
    compare_first_frames(ours, browser ? &*browser : nullptr, s, goals[i]);
  }
  for (const auto family : {corpus::Family::NestedTables, corpus::Family::HybridColumns}) {
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
      Shown s;
      s.name = std::string(corpus::family_name(family)) + "_" + sizes[i].first;
      s.detail.bodyHtml = newsletter(family, sizes[i].second);
      compare_first_frames(ours, browser ? &*browser : nullptr, s, std::nullopt);
    }
  }
  // The corpus's worst case: every message opened once as the reader opens
  // it (median of three), the slowest painted one compared.
  std::optional<Shown> worst;
  double worst_ms = -1;
  std::size_t painted = 0;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(KELV_BENCH_CORPUS)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    auto detail = detail_of_file(f);
    if (!detail) continue;
    std::vector<double> t;
    for (int i = 0; i < 3; ++i) t.push_back(ours.ms(*detail));
    const double m = median_of(t);
    if (m < 0) continue;
    ++painted;
    if (m > worst_ms) {
      worst_ms = m;
      worst = Shown{"corpus_worst", std::move(*detail)};
      std::printf("# corpus: %s is the slowest so far (%.1f ms)\n", f.filename().c_str(), m);
    }
  }
  kelv::bench::print("corpus_painted_messages", static_cast<double>(painted), "");
  if (worst) compare_first_frames(ours, browser ? &*browser : nullptr, *worst, std::nullopt);
  kelv::bench::print("pages_given_up", static_cast<double>(ours.abandoned()), "");
  std::printf("# load average at end: %s\n", load_average().c_str());
}

void to_pixels_figures() {
  auto browser = kelv::bench::HeadlessBrowser::start(800, 600);
  for (std::size_t kb : {50, 300}) {
    const std::string html = mail_of(kb * 1024);
    const std::string file = "/tmp/bench_mailview_" + std::to_string(kb) + "kb.html";
    std::ofstream(file, std::ios::binary) << page::prepare_html(html, {}).html;
    std::vector<double> ours, theirs;
    (void)ours_to_pixels_ms(html);  // fonts and caches warm, as in a running reader
    if (browser) (void)browser->load_to_pixels_ms(file);
    for (int i = 0; i < 15; ++i) {
      ours.push_back(ours_to_pixels_ms(html));
      if (browser) theirs.push_back(browser->load_to_pixels_ms(file));
    }
    const std::string size = std::to_string(kb) + "kb";
    kelv::bench::print("to_pixels_median_ms_" + size, median_of(ours), "ms");
    if (!browser || std::any_of(theirs.begin(), theirs.end(), [](double v) { return v < 0; })) {
      std::printf("# chromium unavailable: no browser figure for %s\n", size.c_str());
      continue;
    }
    kelv::bench::print("chromium_to_pixels_median_ms_" + size, median_of(theirs), "ms");
    kelv::bench::print("to_pixels_vs_chromium_ratio_" + size, median_of(ours) / median_of(theirs), "x");
  }
  // The same newsletters, not quoted: every table is on the page.
  for (std::size_t kb : {50, 300}) {
    const std::string html = mail_of(kb * 1024, false);
    std::vector<double> ours;
    (void)ours_to_pixels_ms(html);
    for (int i = 0; i < 15; ++i) ours.push_back(ours_to_pixels_ms(html));
    kelv::bench::print("unquoted_to_pixels_median_ms_" + std::to_string(kb) + "kb", median_of(ours), "ms");
  }
  worker_to_pixels_figure();
  {
    const std::string html = mail_of(1024 * 1024);
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
      const auto t0 = Clock::now();
      (void)page::prepare_html(html, {});
      t.push_back(ms_since(t0) * (1024.0 * 1024.0) / static_cast<double>(html.size()));
    }
    kelv::bench::print("sanitize_ms_per_mib", median_of(t), "ms");
  }
}

// Mails of about 1 MiB in the shapes the reader gets most, each sanitised as
// the reader prepares a page, median of 7 runs scaled to one MiB; and whether
// the fast parse answered it (0: the page was left to the parser library,
// after the fast parse had read it up to the rule it lacks).
void sanitize_figures(std::string_view only = {}) {
  constexpr std::size_t kSize = 1024 * 1024;
  auto grow = [&](std::string head, const std::function<std::string(int)>& piece, std::string_view tail) {
    for (int i = 0; head.size() + tail.size() < kSize; ++i) head += piece(i);
    return head + std::string(tail);
  };
  const std::string n = "0123456789";
  struct File {
    std::string name;
    std::string html;
  };
  const std::vector<File> files = {
      {"quoted_newsletter", mail_of(kSize)},
      {"newsletter", mail_of(kSize, false)},
      {"image_newsletter",
       grow("<html><head><style>@media screen{.m{display:block!important}} td{font:14px Arial}</style></head>"
            "<body bgcolor=#ffffff>",
            [](int i) {
              return "<table width=600 cellpadding=8 cellspacing=0 border=0 align=center><tr><td valign=top>"
                     "<a href=\"https://news.example.org/c/" + std::to_string(i) + "?utm_source=mail\"><img "
                     "src=\"https://img.example.org/" + std::to_string(i) + ".png\" width=560 height=200 "
                     "alt=\"Article\"></a></td></tr><tr><td style=\"padding:12px;background:url('https://img."
                     "example.org/bg.png')\"><font face=Georgia size=3 color=333333>Lorem ipsum dolor sit amet, "
                     "consectetur adipiscing elit &amp; sed do eiusmod tempor incididunt ut labore.</font></td>"
                     "</tr></table>";
            },
            "<img src=\"https://us1.list-manage.com/track/open.php?u=1\" width=1 height=1></body></html>")},
      {"reply_thread",
       grow("<div dir=ltr>Thanks, see my notes below.<br></div><br><div class=gmail_quote><div class=gmail_attr>"
            "On Mon, 1 Jan 2024 at 10:00, Ann &lt;ann@example.org&gt; wrote:<br></div><blockquote "
            "class=gmail_quote style=\"margin:0 0 0 .8ex\">",
            [](int i) {
              return "<p>Paragraph " + std::to_string(i) +
                     " of the earlier message, with <b>bold</b> and <a href=x>links</a>.</p>";
            },
            "</blockquote></div><div class=gmail_signature>Bob<br>+33 1 23 45 67 89</div>")},
      {"styled_divs",
       grow("<!DOCTYPE html><html><head><meta charset=utf-8><title>Offre</title></head><body style=\"margin:0\">",
            [](int i) {
              return "<div class=\"row\" style=\"max-width:600px;margin:0 auto;font-family:Helvetica,Arial,"
                     "sans-serif;color:#333333;line-height:1.5\"><h2 style=\"font-size:20px;margin:8px 0\">"
                     "Offre n&deg;" + std::to_string(i) + " &ndash; d&eacute;couvrez</h2><span style=\"color:"
                     "#666\">Prix&nbsp;: 12,90&nbsp;&euro;</span> <a href=\"https://shop.example.com/p?id=" +
                     std::to_string(i) + "&amp;ref=mail\" style=\"color:#0645ad;text-decoration:none\">Voir"
                     "</a><br><img src=\"cid:p" + std::to_string(i) + "@shop\" alt=\"\" width=\"120\"></div>";
            },
            "</body></html>")},
      {"plain_lines",
       grow("<html><body><div style=\"font-family:monospace\">",
            [&](int i) {
              return "Line " + std::to_string(i) + " of a log pasted into the mail: status=ok, count=" + n +
                     " &lt;done&gt;<br>\n";
            },
            "</div></body></html>")},
      {"misnested",
       grow("<html><body>",
            [](int i) {
              return "<p>Item " + std::to_string(i) + ": <b>bold <i>both</b> italic</i> and <font color=red><u>"
                     "under</font> line</u> text.</p>";
            },
            "</body></html>")},
  };
  for (const auto& f : files) {
    if (!only.empty() && f.name != only) continue;
    std::vector<double> t;
    (void)page::prepare_html(f.html, {});
    for (int i = 0; i < 7; ++i) {
      const auto t0 = Clock::now();
      (void)page::prepare_html(f.html, {});
      t.push_back(ms_since(t0) * static_cast<double>(kSize) / static_cast<double>(f.html.size()));
    }
    kelv::bench::print("sanitize_ms_per_mib_" + f.name, median_of(t), "ms");
    kelv::bench::print("sanitize_fast_parse_" + f.name, dom::Document::parse_common_markup(f.html) ? 1 : 0, "");
  }
}

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QGuiApplication app(argc, argv);

  // "--sanitize": the sanitising figures alone (for a profile of them);
  // "--sanitize NAME": the one shape of that name.
  if (argc > 1 && std::string_view(argv[1]) == "--sanitize") {
    sanitize_figures(argc > 2 ? std::string_view(argv[2]) : std::string_view());
    return 0;
  }
  // "--unquoted": the 50 KB newsletter as sent, to pixels, 200 times and its
  // median alone (for a profile of that path).
  // "--unquoted N": N runs after the warm one and no render thread (an
  // instruction count per run: the difference of two counts); "--quoted
  // N" the same for the quoted 50 KB newsletter.
  if (argc > 2 && std::string_view(argv[1]) == "--quoted") {
    const int runs = std::clamp(std::atoi(argv[2]), 0, 100000);
    const std::string html = mail_of(50 * 1024);
    const auto budget = std::chrono::milliseconds(std::chrono::hours(1));
    std::vector<double> t;
    (void)ours_to_pixels_ms(html, budget);
    for (int i = 0; i < runs; ++i) t.push_back(ours_to_pixels_ms(html, budget));
    kelv::bench::print("to_pixels_median_ms_50kb", median_of(t), "ms");
    return 0;
  }
  if (argc > 1 && std::string_view(argv[1]) == "--unquoted") {
    const int runs = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 100000) : 200;
    const std::string html = mail_of(50 * 1024, false);
    std::vector<double> t;
    // Under an instruction counter the page runs many times slower than
    // its layout budget allows.
    const auto budget = argc > 2 ? std::chrono::milliseconds(std::chrono::hours(1)) : render::kLayoutBudget;
    (void)ours_to_pixels_ms(html, budget);
    for (int i = 0; i < runs; ++i) t.push_back(ours_to_pixels_ms(html, budget));
    kelv::bench::print("unquoted_to_pixels_median_ms_50kb", median_of(t), "ms");
    if (argc <= 2) worker_to_pixels_figure();
    return 0;
  }
  // "--first-frame KB N": the reader's first frame of the generated
  // newsletter of KB kilobytes, N times, without the browser (for a profile).
  if (argc > 3 && std::string_view(argv[1]) == "--first-frame") {
    const std::size_t kb = static_cast<std::size_t>(std::clamp(std::atoi(argv[2]), 1, 100000));
    const int runs = std::clamp(std::atoi(argv[3]), 1, 100000);
    kelv::core::records::MailDetail detail;
    detail.bodyHtml = newsletter(corpus::Family::CentredNewsletter, kb * 1024);
    FirstFrames ours;
    std::vector<double> t, prepare;
    for (int i = 0; i < runs; ++i) {
      t.push_back(ours.ms(detail));
      prepare.push_back(ours.prepare_ms());
    }
    kelv::bench::print("sanitize_and_plan_ms_newsletter_" + std::to_string(kb) + "kb", median_of(prepare), "ms");
    kelv::bench::print("first_frame_ms_newsletter_" + std::to_string(kb) + "kb", median_of(t), "ms");
    return 0;
  }
  // "--prepare KB N": the body chosen and the remote content planned for the
  // generated newsletter of KB kilobytes, each step's median of N runs, with
  // its images on the page and with them on the sender's server.
  if (argc > 3 && std::string_view(argv[1]) == "--prepare") {
    const std::size_t kb = static_cast<std::size_t>(std::clamp(std::atoi(argv[2]), 1, 100000));
    const int runs = std::clamp(std::atoi(argv[3]), 1, 100000);
    for (const bool remote : {false, true}) {
      kelv::core::records::MailDetail detail;
      detail.bodyHtml = newsletter(corpus::Family::CentredNewsletter, kb * 1024, remote);
      std::vector<double> choose, plan;
      for (int i = 0; i < runs; ++i) {
        auto t0 = Clock::now();
        auto body = kelv::app::reader::choose_body(detail);
        choose.push_back(ms_since(t0));
        t0 = Clock::now();
        (void)page::plan_remote_content(*detail.bodyHtml);
        plan.push_back(ms_since(t0));
      }
      const std::string name = std::string(remote ? "remote_" : "") + std::to_string(kb) + "kb";
      kelv::bench::print("choose_body_ms_newsletter_" + name, median_of(choose), "ms");
      kelv::bench::print("plan_remote_ms_newsletter_" + name, median_of(plan), "ms");
    }
    return 0;
  }
  // "--first-frames": the first frames beside Chromium's alone.
  if (argc > 1 && std::string_view(argv[1]) == "--first-frames") {
    first_frame_figures();
    return 0;
  }
  first_frame_figures();
  to_pixels_figures();
  sanitize_figures();

  for (std::size_t kb : {10, 50, 100, 300}) {
    const std::string html = mail_of(kb * 1024);
    std::vector<double> t;
    for (int i = 0; i < 20; ++i) {
      auto mail = render::render_mail_document(html, std::make_shared<render::ResourceProvider>(),
                                               std::make_shared<render::LinkQueue>(),
                                               page::default_quote_mark_options(), 800, 1);
      t.push_back(mail->build_ms);
    }
    std::sort(t.begin(), t.end());
    kelv::bench::print("build_p95_ms_" + std::to_string(kb) + "kb", t[t.size() * 95 / 100], "ms");
  }

  {
    auto mail = render::render_mail_document(mail_of(300 * 1024), std::make_shared<render::ResourceProvider>(),
                                             std::make_shared<render::LinkQueue>(), std::nullopt, 800, 2);
    (void)render::apply_fold(*mail, true, false);
    std::vector<double> t;
    for (int i = 0; i < 10; ++i) {
      mail->window.valid = false;
      // A visible range of 0 logical pixels at 3,072 gives the window 2,048
      // to 4,096 (1,024 above and below, snapped): 1,600 × 4,096 device
      // pixels, so the time is scaled to the 1,600 × 2,048 of the goal.
      const auto w = render::paint_mail_window(*mail, 3072, 3072);
      t.push_back(w.paint_ms * (1600.0 * 2048.0) / (static_cast<double>(w.image_width) * w.image_height));
    }
    std::sort(t.begin(), t.end());
    kelv::bench::print("paint_1600x2048_ms", t[t.size() / 2], "ms");
  }

  {
    std::vector<kelv::shim::Sender<render::MailViewRequest>> workers;
    for (int i = 0; i < 20; ++i) {
      workers.push_back(render::start_mail_view_worker(static_cast<std::uint64_t>(i), {}).value());
      workers.back().send(render::request::Render{mail_of(20 * 1024), render::RenderOptions{}, 1, 600, 1});
    }
    std::this_thread::sleep_for(std::chrono::seconds(3));  // builds done
    const double c0 = cpu_seconds();
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const double pct = (cpu_seconds() - c0) / (ms_since(t0) / 1000.0) * 100.0;
    kelv::bench::print("idle_workers_cpu_pct", pct, "%");
  }

  {
    QString text;
    for (int i = 0; text.size() < 10 * 1024 * 1024; ++i)
      text += QStringLiteral("Ligne %1 du journal : tout va bien, rien a signaler.\n").arg(i);
    textpage::TextStyle style;
    style.font.setPixelSize(15);
    std::vector<double> first, rest;
    for (int i = 0; i < 5; ++i) {
      const auto t0 = Clock::now();
      textpage::TextPage page(text, style, 760);
      page.lay_out_down_to(1800);
      (void)page.paint(0, 1800, 1);
      first.push_back(ms_since(t0));
      const auto t1 = Clock::now();
      page.lay_out_until(Clock::time_point::max());
      rest.push_back(ms_since(t1));
    }
    kelv::bench::print("text_first_band_ms_10mb", median_of(first), "ms");
    kelv::bench::print("text_measured_ms_10mb", median_of(rest), "ms");

    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    bool complete = false;
    auto worker = textpage::start_text_page_worker([&](textpage::TextResult r) {
      std::lock_guard lock(m);
      if (auto* f = std::get_if<textpage::result::Frame>(&r)) {
        ++frames;
        complete = complete || f->complete;
      } else if (auto* sz = std::get_if<textpage::result::Size>(&r)) {
        complete = complete || sz->complete;
      }
      cv.notify_all();
    });
    auto frame_after = [&](int seen) {
      std::unique_lock lock(m);
      // A stretch the band already holds is not painted again.
      cv.wait_for(lock, std::chrono::seconds(30), [&] { return frames > seen; });
      return frames;
    };
    const auto t0 = Clock::now();
    worker.send(textpage::request::Viewport{0, 1200});
    worker.send(textpage::request::SetText{text, style, 1, 760, 1});
    int seen = frame_after(0);
    kelv::bench::print("text_worker_first_frame_ms_10mb", ms_since(t0), "ms");
    double longest = 0;
    for (int i = 1; i <= 20; ++i) {
      {
        std::lock_guard lock(m);
        if (complete) break;
      }
      const float top = 20000.0f * static_cast<float>(i);
      const auto t1 = Clock::now();
      worker.send(textpage::request::Viewport{top, top + 1200});
      seen = frame_after(seen);
      longest = std::max(longest, ms_since(t1));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kelv::bench::print("text_worker_answer_max_ms_10mb", longest, "ms");
  }

  {
    const std::string pdf = std::string(KELV_BENCH_DATA) + "/three.pdf";
    std::ifstream in(pdf, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    std::vector<double> ours, theirs;
    for (int i = 0; i < 10; ++i) {
      const auto t0 = Clock::now();
      auto doc = kelv::pdfview::open_pdf_document(bytes, std::nullopt);
      if (!doc) return 1;
      auto page = kelv::pdfview::render_pdf_page(*doc, 0, 720, 1);
      if (!page) return 1;
      ours.push_back(ms_since(t0));
      theirs.push_back(run_pdftoppm(pdf));
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    kelv::bench::print("pdf_first_page_ms", ours[ours.size() / 2], "ms");
    kelv::bench::print("pdftoppm_first_page_ms", theirs[theirs.size() / 2], "ms");
    kelv::bench::print("pdf_vs_pdftoppm_ratio", ours[ours.size() / 2] / theirs[theirs.size() / 2], "x");
  }
  return 0;
}
