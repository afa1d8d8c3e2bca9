// The mail view against a browser engine on the generated corpus
// (mail_corpus.h): each page is prepared as the reader prepares it
// (sanitised, remote content blocked), then painted by the mail view at
// 1,000 logical pixels and shot by a headless Chromium at the same width
// with the same fonts (the test fontconfig; the browser's default families
// and sizes set to the view's: DejaVu Sans and DejaVu Sans Mono at 16 px,
// monospace text in the size around it; see for_browser).
// The two are compared by the structural similarity of their grey levels,
// the mean over every 8 × 8 window, over the first kCompared pixels of the
// page; past the page's end each picture shows the canvas colour the
// browser paints there (the root's background, else the body's).
//
// A page below its family's floor fails, and a picture of the two side by
// side (the view's on the left) is written beside the test log, in
// Testing/Temporary/fidelity/ of the build. Without a Chromium to start
// the test is skipped.
//
// The test runs on kPagesInSuite pages; KELV_FIDELITY_ALL=1 runs the whole
// corpus (`make fidelity`), and KELV_FIDELITY_OUT=DIR writes every pair and
// prints each page's similarity by bands of 200 pixels;
// KELV_FIDELITY_ONLY=FAMILY,... compares the pages of those families only.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "mailview/corpus/mail_corpus.h"
#include "mailview/headless_browser.h"
#include "mailview/page/sanitize.h"
#include "mailview/render/pipeline.h"

namespace kelv::mailview::render {
namespace {

constexpr int kWidth = 1000;
constexpr int kCompared = 3000;
constexpr std::size_t kPagesInSuite = 60;
constexpr std::size_t kPagesInCorpus = 240;
constexpr std::uint64_t kSeed = 20270104;
// The floor of each family: the level the view reaches now, less a margin
// for the seeds of the whole corpus. A browser's 0.90 is reached by the
// newsletters of nested tables and hybrid columns, by right-to-left mail,
// by most replies and receipts, and nearly by the Chinese and Japanese
// pages (whose bold headings stand a pixel aside of a browser's) and the
// preformatted ones; the others part from it still: a receipt's columns
// are shared in whole pixels where a browser keeps fractions, so that an
// item's name may break a word earlier and its row stand a line taller,
// and a centred column may stand a pixel aside.
struct Floor {
  const char* family;
  double floor;
};
constexpr Floor kFloors[] = {{"centred", 0.85}, {"nested", 0.95}, {"hybrid", 0.95},       {"transactional", 0.76},
                             {"reply", 0.86},   {"rtl", 0.93},    {"cjk", 0.87},          {"pre", 0.80}};
constexpr double kMedianFloor = 0.93;

double floor_of(const char* family) {
  for (const Floor& f : kFloors)
    if (std::string_view(f.family) == family) return f.floor;
  return 0.90;
}

std::vector<double> grey_levels(const QImage& img) {
  const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
  std::vector<double> out(static_cast<std::size_t>(rgb.width()) * static_cast<std::size_t>(rgb.height()));
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      out[static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.width()) + static_cast<std::size_t>(x)] =
          0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x]);
  }
  return out;
}

// Mean structural similarity of two grey pictures of one size over every
// 8 × 8 window, the constants of the usual definition for 8-bit levels.
double ssim(const QImage& first, const QImage& second) {
  constexpr int kWin = 8;
  constexpr double kC1 = (0.01 * 255) * (0.01 * 255), kC2 = (0.03 * 255) * (0.03 * 255);
  const int width = first.width(), height = first.height();
  const std::vector<double> a = grey_levels(first), b = grey_levels(second);
  const auto w1 = static_cast<std::size_t>(width) + 1;
  const std::size_t cells = w1 * (static_cast<std::size_t>(height) + 1);
  std::vector<double> sa(cells), sb(cells), saa(cells), sbb(cells), sab(cells);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      const std::size_t o = (static_cast<std::size_t>(y) + 1) * w1 + static_cast<std::size_t>(x) + 1;
      const std::size_t up = o - w1, left = o - 1, diag = o - w1 - 1;
      sa[o] = a[i] + sa[up] + sa[left] - sa[diag];
      sb[o] = b[i] + sb[up] + sb[left] - sb[diag];
      saa[o] = a[i] * a[i] + saa[up] + saa[left] - saa[diag];
      sbb[o] = b[i] * b[i] + sbb[up] + sbb[left] - sbb[diag];
      sab[o] = a[i] * b[i] + sab[up] + sab[left] - sab[diag];
    }
  }
  auto box = [&](const std::vector<double>& s, int x, int y) {
    const auto x0 = static_cast<std::size_t>(x), y0 = static_cast<std::size_t>(y);
    const std::size_t x1 = x0 + kWin, y1 = y0 + kWin;
    return s[y1 * w1 + x1] - s[y0 * w1 + x1] - s[y1 * w1 + x0] + s[y0 * w1 + x0];
  };
  constexpr double n = kWin * kWin;
  double total = 0;
  std::size_t windows = 0;
  for (int y = 0; y + kWin <= height; ++y) {
    for (int x = 0; x + kWin <= width; ++x) {
      const double ma = box(sa, x, y) / n, mb = box(sb, x, y) / n;
      const double va = box(saa, x, y) / n - ma * ma, vb = box(sbb, x, y) / n - mb * mb;
      const double cov = box(sab, x, y) / n - ma * mb;
      total += ((2 * ma * mb + kC1) * (2 * cov + kC2)) / ((ma * ma + mb * mb + kC1) * (va + vb + kC2));
      ++windows;
    }
  }
  return windows == 0 ? 0 : total / static_cast<double>(windows);
}

// The colour a browser paints the canvas with: the root's background, else
// the body's, else white.
QColor canvas_colour(const RenderedMail& mail) {
  const litehtml::element::ptr root = mail.document ? mail.document->root() : nullptr;
  if (!root) return Qt::white;
  auto colour_of = [](const litehtml::element::ptr& el) -> std::optional<QColor> {
    const litehtml::background* bg = el->get_background(true);
    if (!bg || bg->m_color.alpha == 0) return std::nullopt;
    return QColor(bg->m_color.red, bg->m_color.green, bg->m_color.blue);
  };
  if (auto c = colour_of(root)) return *c;
  for (std::size_t i = 0; i < root->get_children_count(); ++i) {
    const auto child = root->get_child(static_cast<int>(i));
    const char* tag = child->get_tagName();
    if (tag && std::string_view(tag) == "body")
      if (auto c = colour_of(child)) return *c;
  }
  return Qt::white;
}

// The view's picture of the page's first `height` pixels over its canvas.
QImage painted(RenderedMail& mail, int height) {
  const int doc = static_cast<int>(document_height(mail));
  const PaintedWindow w = paint_mail_window(mail, 0, static_cast<float>(std::min(doc, height)));
  QImage out(kWidth, height, QImage::Format_RGB32);
  out.fill(canvas_colour(mail));
  QPainter p(&out);
  p.drawImage(QPointF(0, w.window_top), w.pixels);
  return out;
}

// The browser's picture over `height` pixels: past its page's end, the
// colour of its last line.
QImage extended(const QImage& shot, int height) {
  QImage out(kWidth, height, QImage::Format_RGB32);
  out.fill(shot.isNull() ? QColor(Qt::white) : shot.pixelColor(0, shot.height() - 1));
  QPainter p(&out);
  p.drawImage(0, 0, shot);
  return out;
}

void save_side_by_side(const QImage& ours, const QImage& theirs, const std::string& path) {
  QImage both(ours.width() + theirs.width() + 8, std::max(ours.height(), theirs.height()), QImage::Format_RGB32);
  both.fill(QColor(255, 0, 255));
  QPainter p(&both);
  p.drawImage(0, 0, ours);
  p.drawImage(ours.width() + 8, 0, theirs);
  p.end();
  both.save(QString::fromStdString(path));
}

std::string fidelity_dir() {
  const std::string dir = std::string(KELV_FIDELITY_LOG_DIR) + "/fidelity";
  std::filesystem::create_directories(dir);
  return dir;
}

// The page as the browser is given it. The prepared page starts with its
// policy element; a browser takes a doctype after it for none and lays the
// page out in quirks mode, where the view reads the message's own doctype
// (pipeline.h): the doctype comes first, then the policy. A browser sets
// monospace text in a size of its own (13 pixels where the rest has 16)
// while the size comes from its default: a rule of no weight sets the
// root's size in pixels, so that monospace text keeps the size around it,
// as the view does, and both draw the same fonts.
std::string for_browser(const std::string& prepared) {
  constexpr std::string_view kSameMonospace =
      "<style>:where(html){font-size:16px}</style>";
  const std::string_view policy = page::kContentSecurityPolicy;
  if (!prepared.starts_with(policy)) return std::string(kSameMonospace) + prepared;
  const std::string_view rest = std::string_view(prepared).substr(policy.size());
  std::size_t i = 0;
  while (i < rest.size() && (rest[i] == ' ' || rest[i] == '\n' || rest[i] == '\r' || rest[i] == '\t')) ++i;
  std::size_t after = 0;  // the end of the doctype, if there is one
  if (rest.size() - i >= 9 && (rest.substr(i, 9) == "<!DOCTYPE" || rest.substr(i, 9) == "<!doctype")) {
    const std::size_t end = rest.find('>', i);
    if (end != std::string_view::npos) after = end + 1;
  }
  return std::string(rest.substr(0, after)) + std::string(policy) + std::string(kSameMonospace) +
         std::string(rest.substr(after));
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

TEST(BrowserDifferential, GeneratedMailIsDrawnAsChromiumDrawsIt) {
  const bool all = std::getenv("KELV_FIDELITY_ALL") != nullptr;
  const char* out_dir = std::getenv("KELV_FIDELITY_OUT");
  const std::string profile = "/tmp/kelv-fidelity-chromium-" + std::to_string(getpid());
  auto browser = kelv::bench::HeadlessBrowser::start(kWidth, 800, profile);
  if (!browser) GTEST_SKIP() << "no Chromium to compare with";
  ASSERT_TRUE(browser->set_default_fonts("DejaVu Sans", "DejaVu Sans Mono", 16, 16));
  const auto pages = corpus::generate_corpus(kSeed, all ? kPagesInCorpus : kPagesInSuite);
  const std::string work = std::filesystem::temp_directory_path() / ("kelv-fidelity-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);

  struct Score {
    std::string name;
    double ssim;
  };
  std::map<std::string, std::vector<Score>> by_family;
  std::size_t too_large = 0;
  std::vector<double> all_scores;
  const char* only = std::getenv("KELV_FIDELITY_ONLY");
  for (const auto& page : pages) {
    if (only && ("," + std::string(only) + ",").find("," + std::string(corpus::family_name(page.family)) + ",") ==
                    std::string::npos)
      continue;
    const std::string prepared = page::prepare_html(page.html, {}).html;
    const std::string file = work + "/" + page.name + ".html";
    std::ofstream(file, std::ios::binary) << for_browser(prepared);
    const std::string png = browser->screenshot_png(file, kCompared);
    ASSERT_FALSE(png.empty()) << page.name;
    QImage shot;
    ASSERT_TRUE(shot.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG"))
        << page.name;
    std::unique_ptr<RenderedMail> mail;
    try {
      mail = prepare_mail_document(prepared, std::make_shared<ResourceProvider>(), std::make_shared<LinkQueue>(),
                                   std::nullopt, kWidth, 1);
    } catch (const RenderBudgetExceeded&) {
      // More boxes than the view lays out (kPageBoxBudget): the reader shows
      // its text instead, by design.
      std::printf("%s: more boxes than the view lays out, shown as text\n", page.name.c_str());
      ++too_large;
      continue;
    }
    // The pictures are compared here, not the time (bench_mailview times
    // the layout): a loaded machine gets ten times the view's budget.
    try {
      build_prepared_mail(*mail, 10 * kLayoutBudget);
    } catch (const RenderBudgetExceeded&) {
      ADD_FAILURE() << page.name << ": given up past ten times its layout time";
      continue;
    }
    const int page_height = static_cast<int>(document_height(*mail));
    const int height = std::min(kCompared, std::max({shot.height(), std::min(page_height, kCompared), 1}));
    const QImage ours = painted(*mail, height);
    const QImage theirs = extended(shot, height);
    const double s = ssim(ours, theirs);
    by_family[corpus::family_name(page.family)].push_back({page.name, s});
    all_scores.push_back(s);
    RecordProperty(page.name, std::to_string(s));
    if (out_dir) {
      save_side_by_side(ours, theirs, std::string(out_dir) + "/" + page.name + ".png");
      std::printf("%s %.3f:", page.name.c_str(), s);
      for (int y = 0; y + 200 <= height; y += 200) std::printf(" %.2f", ssim(ours.copy(0, y, kWidth, 200), theirs.copy(0, y, kWidth, 200)));
      std::printf("\n");
    }
    if (const double floor = floor_of(corpus::family_name(page.family)); s < floor) {
      const std::string picture = fidelity_dir() + "/" + page.name + ".png";
      save_side_by_side(ours, theirs, picture);
      ADD_FAILURE() << page.name << ": SSIM " << s << " below " << floor << " (side by side: " << picture << ")";
    }
  }
  std::filesystem::remove_all(work);
  std::filesystem::remove_all(profile);

  std::printf("%-14s %5s %7s %7s  %s\n", "family", "pages", "median", "lowest", "lowest page");
  for (const auto& [family, scores] : by_family) {
    std::vector<double> v;
    for (const auto& s : scores) v.push_back(s.ssim);
    const auto low = std::min_element(scores.begin(), scores.end(), [](auto& a, auto& b) { return a.ssim < b.ssim; });
    std::printf("%-14s %5zu %7.3f %7.3f  %s\n", family.c_str(), scores.size(), median(v), low->ssim, low->name.c_str());
  }
  const double m = median(all_scores);
  std::printf("%-14s %5zu %7.3f %7.3f  (%zu more shown as text)\n", "all", all_scores.size(), m,
              all_scores.empty() ? 0.0 : *std::min_element(all_scores.begin(), all_scores.end()), too_large);
  EXPECT_GE(m, kMedianFloor);
  // Only the largest preformatted pages pass the box budget.
  EXPECT_LE(too_large, pages.size() / 20);
}

}  // namespace
}  // namespace kelv::mailview::render
