// HTML to pixels: the page built by the layout engine through our host,
// painted, clicked, dragged over and copied from; its quotes and signatures
// folded open, the view narrowed and the page painted again. Needs a
// QGuiApplication (offscreen) for fonts.
//
// Each part is about a millisecond under the sanitizers, most of it the
// layouts and the paints, so the libFuzzer tree builds the entry three
// times, each with a set of the steps (KELV_RENDER_FUZZ_STEPS, bits): 1 the
// first paint, the pointer and the copy from the selection; 2 the fold of
// the quotes and signatures; 4 the narrowing of the view at another scale.
// After a fold or a narrowing the page is painted again. Without it (the
// mutation and AFL drivers) every step runs, the narrowing on the folded
// page.
#include <QGuiApplication>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "mailview/render/pipeline.h"
#include "support/mutation_driver.h"

using namespace kelv::mailview;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "<table><tr><td>", "</td></tr></table>", "<div style='float:left;width:50%'>", "</div>", "<p>", "<br>",
      "<img src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGP4z8AAAAMBAQDJ/pLvAAAAAElFTkSuQmCC'>",
      "<img src='data:image/svg+xml,<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>'>",
      "<img src=https://a.example/t.gif>", "<link rel=stylesheet href=//x>", "<style>@import 'x';</style>",
      "<base href=http://x/>", "style='position:absolute;top:-9999px'", "style='font-size:xxx-large'",
      "style='width:100000px'", "style='display:table-cell'", "<ol start=-5><li>", "<ul><li>", "colspan=1000",
      "rowspan=0", "<a href=javascript:x>", "<a href='https://a.example/'>", "<pre>", "\t", "\xc2\xa0", "\xff",
      "<blockquote type=cite>", "<font size=+99 color=abc>", "&#x10FFFF;", "<svg>", "<noscript>"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::unique_ptr<QGuiApplication> app = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "fuzz_mailview_render";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
  }();
  const std::string_view html(reinterpret_cast<const char*>(data), size);
  std::optional<page::QuoteMarkOptions> options;
  if (!html.empty() && (html.front() & 1)) options = page::default_quote_mark_options();
#ifndef KELV_RENDER_FUZZ_STEPS
  constexpr int steps = 7;
#else
  constexpr int steps = KELV_RENDER_FUZZ_STEPS;
#endif
  // One image memory for every paint of the run, as a fresh image for each
  // was a fifth of the time (new pages mapped by the sanitizer's allocator).
  // The thread's fonts and default style sheets are kept from input to
  // input, as the render thread keeps them from page to page (at most 24
  // fonts and 8 sheets): an input that adds one to them is run again by
  // libFuzzer, which counts it as allocating more than it freed, but finds
  // it there the second time, and making the fonts anew for every input
  // cost more than those second runs.
  static render::PaintMemory memory;
  try {
    auto mail = render::render_mail_document(html, std::make_shared<render::ResourceProvider>(),
                                             std::make_shared<render::LinkQueue>(), options, 320, 1.5f,
                                             std::chrono::milliseconds(2000));
    if (steps & 1) {
      (void)render::paint_mail_window(*mail, 0, 600, &memory);
      render::dispatch_pointer_event(*mail, render::PointerKind::Press, true, false, 3, 3);
      render::dispatch_pointer_event(*mail, render::PointerKind::Move, true, false, 200, 300);
      render::dispatch_pointer_event(*mail, render::PointerKind::Release, false, true, 250, 400);
      (void)render::selected_text(*mail);
    }
    if (!(steps & 6)) return 0;
    if (steps & 2) (void)render::apply_fold(*mail, true, true);
    if (steps & 4) render::resize_view(*mail, 90, 2);
    (void)render::paint_mail_window(*mail, 100, 300, &memory);
  } catch (const render::RenderBudgetExceeded&) {
  }
  return 0;
}
