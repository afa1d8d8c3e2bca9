// A mail page built for the screen: the message's document (our DOM, with
// legacy attributes converted and quotes marked) handed to the layout
// engine, laid out at the view's width, painted into RGBA images, and fed
// pointer input for selection and links. Used on one render thread only.
#pragma once
#include <litehtml.h>

#include <QImage>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mailview/dom/document.h"
#include "mailview/page/marking.h"
#include "mailview/page/nesting.h"
#include "mailview/render/container.h"
#include "mailview/render/resources.h"
#include "mailview/render/selection.h"
#include "mailview/render/window.h"

namespace kelv::mailview::render {

// How long one build or layout may take before the page is given up: the
// engine's callbacks stop it past this point when they are called, and the
// worker's watchdog gives the page up when they are not.
// Builds with the sanitizers run several times slower and get more time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::milliseconds kLayoutBudget{4000};
#else
inline constexpr std::chrono::milliseconds kLayoutBudget{700};
#endif

// The boxes (words and spaces; an element counts three, a table cell five)
// the engine may make for one page. Each costs it up to about a kilobyte:
// ten megabytes of text would take gigabytes. A page past it is given up
// before the engine sees it, as one past its time is.
inline constexpr std::size_t kPageBoxBudget = 300'000;

struct PaintedWindow {
  std::uint32_t image_width = 1;
  std::uint32_t image_height = 1;
  QImage pixels;  // RGBA8888, premultiplied
  float window_top = 0;
  double layout_ms = 0;
  double paint_ms = 0;
  // Only the visible band was painted (paint_mail_band): the window the page
  // would be painted in is larger, and follows.
  bool band_only = false;
};

struct RenderedMail {
  dom::Document dom;
  std::optional<page::QuoteMarkOptions> quote_options;
  std::shared_ptr<ResourceProvider> resource_loader;
  std::shared_ptr<LinkQueue> links;
  std::uint64_t resources_seen = 0;
  PaintWindow window;
  float width = 0;
  float scale = 1;
  bool has_quotes = false;
  bool has_signatures = false;
  // The message's doctype has the lines' heights set as in quirks mode
  // (page::line_height_quirk); the serialised page handed to the engine
  // keeps no doctype.
  bool line_height_quirk = false;
  double build_ms = 0;

  // The engine's side; the container outlives the document it hosts.
  std::shared_ptr<litehtml::context> context;  // the default style sheet, cut to the page
  std::unique_ptr<MailContainer> container;
  litehtml::document::ptr document;
  // The fold wrappers of `dom` (its quotes' and signatures') with their
  // elements in `document`, in document order: a fold restyles these in
  // place. Empty when a fold builds the page anew instead (see apply_fold).
  std::vector<std::pair<dom::NodeId, litehtml::element::ptr>> folds;
  Selection selection;
  bool runs_valid = false;
  bool button_down = false;
  bool last_pointer_over_text = false;
};


// Builds the page, its nesting bounded by `nesting`. Throws
// RenderBudgetExceeded when the preparation and the layout together pass
// `budget` of the thread's processor time or the page holds more than
// kPageBoxBudget boxes; any HTML otherwise yields a page.
std::unique_ptr<RenderedMail> render_mail_document(std::string_view html, std::shared_ptr<ResourceProvider> loader,
                                                   std::shared_ptr<LinkQueue> links,
                                                   std::optional<page::QuoteMarkOptions> options, float width,
                                                   float scale, std::chrono::milliseconds budget = kLayoutBudget,
                                                   const page::NestingLimits& nesting = {});

// The two halves of render_mail_document: the page's document read and
// prepared (legacy attributes, table rules, quotes marked; it throws
// RenderBudgetExceeded for a page of more than kPageBoxBudget boxes), then
// handed to the engine and laid out. build_ms adds up both.
std::unique_ptr<RenderedMail> prepare_mail_document(std::string_view html, std::shared_ptr<ResourceProvider> loader,
                                                    std::shared_ptr<LinkQueue> links,
                                                    std::optional<page::QuoteMarkOptions> options, float width,
                                                    float scale, const page::NestingLimits& nesting = {});
void build_prepared_mail(RenderedMail& mail, std::chrono::milliseconds budget = kLayoutBudget);

// The beginning of a prepared page, about its first `bytes` bytes, built as
// a page of its own (as a browser shows a long page before it has read all
// of it): what the first screen shows of a long page, for a frame before
// the whole is laid out. Only for painting; none when the page is not much
// longer than that.
std::unique_ptr<RenderedMail> build_mail_head(const RenderedMail& prepared, std::size_t bytes,
                                              std::chrono::milliseconds budget = kLayoutBudget);

// Opens or closes the folded quotes and signatures of a page built with
// quote options. The page's document is kept: the wrappers whose state
// changed are restyled and the page laid out again. A page the engine could
// not be matched with, or whose style rules select on what a fold changes,
// is built anew from its parsed document instead. True when a wrapper
// changed.
bool apply_fold(RenderedMail& mail, bool quotes_shown, bool signatures_shown);
void resize_view(RenderedMail& mail, float width, float scale);
bool apply_loaded_resources(RenderedMail& mail);

enum class PointerKind : std::uint8_t { Press = 0, Move = 1, Release = 2 };
void dispatch_pointer_event(RenderedMail& mail, PointerKind kind, bool primary_held, bool shift_held, float x, float y);

// 0 arrow, 1 pointing hand, 2 text I-beam.
std::uint8_t cursor_kind(const RenderedMail& mail);
std::vector<QRectF> selection_ranges(RenderedMail& mail);
std::optional<std::string> selected_text(RenderedMail& mail);

float document_height(const RenderedMail& mail);
// The page's width: the view's, or more when the message is wider (a
// 600-pixel newsletter in a narrower pane); painted whole, scrolled across.
float document_width(const RenderedMail& mail);
// Memory a caller that paints page after page on one thread keeps from
// paint to paint, when it is done with each image before the next paint
// (a fuzzing or measuring loop): the images are drawn in it instead of in
// fresh memory, and are valid until the next paint into it.
struct PaintMemory {
  std::vector<std::uint8_t> bytes;
};
PaintedWindow paint_mail_window(RenderedMail& mail, float visible_top, float visible_bottom,
                                PaintMemory* memory = nullptr);
// The first frame of a page: only the visible range (within the window
// paint_mail_window would choose) is painted, so that what is looked at
// comes before the rest of a long page; `band_only` says whether a paint
// of the whole window (paint_mail_window after it) is still to come.
PaintedWindow paint_mail_band(RenderedMail& mail, float visible_top, float visible_bottom);
bool scroll_needs_repaint(const RenderedMail& mail, float visible_top, float visible_bottom);

// Lets go of what this thread keeps from page to page (the fonts no page
// holds, with the widths and shapes of their words, and the default style
// sheets cut for recent pages), once it holds no page for a while. The
// engine's property names, a small table that stops growing, stay.
void drop_thread_caches();

}  // namespace kelv::mailview::render
