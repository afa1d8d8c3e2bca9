// The PDF viewer's record on the user-interface thread and its arithmetic:
// the zoom ladder, where each page card sits, which page is current, and
// when a page must be rendered again. Every card is as wide as the viewer's
// page width times the zoom; its height follows the page's own proportions.
//
// A page's height is kept for a page one unit wide (its height over its
// width), so that height × zoom × scale is its card's height in pixels when
// the scale is the card width at zoom 1 (the viewer global's `page_width`).
// The scales a page was rendered and requested at are that card width times
// the zoom and the window's device pixel ratio: a page is drawn again when
// either changes.
#pragma once

#include <QPointer>
#include <QTimer>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/records.h"
#include "app/ui/row_model.h"

namespace kelv::app::attachments {

inline constexpr float kZoomSteps[] = {0.5F, 0.75F, 1.0F, 1.25F, 1.5F, 2.0F, 3.0F, 4.0F};
inline constexpr float kZoomTolerance = 0.001F;
// At most this many pages are shown; the rest is left to the file.
inline constexpr int kMaxPdfRows = 30;

// The next smaller or larger step, or none at the end of the ladder. A zoom
// between two steps moves to the neighbouring step in that direction.
std::optional<float> zoom_out_step(float zoom);
std::optional<float> zoom_in_step(float zoom);

// The last page (1-based) whose top lies at or above 30 % of the view; 1
// when none.
int pdf_current_page(const std::vector<float>& offsets, float scroll_y, float view_height);

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The PDF thread's shared generation counter: bumping it makes the renders
// asked before it stale.
using PdfRenderHandle = std::shared_ptr<std::atomic<std::uint64_t>>;
using PdfPageModel = QPointer<ui::RowModel<ui::PdfPage>>;

class PdfViewState {
 public:
  // A new document: a new generation, no pages and no page model yet.
  std::uint64_t pdf_load_document(std::vector<std::uint8_t> bytes, std::string name);
  // The same document again (with a password): a new generation.
  std::pair<std::uint64_t, SharedBytes> pdf_next_generation();
  std::pair<std::string, SharedBytes> pdf_name_and_bytes() const { return {name_, bytes_}; }
  SharedBytes pdf_document_bytes() const { return bytes_; }
  // The shown pages' heights (see above), `page_count` of them (at most
  // kMaxPdfRows), and the model their rows are in.
  void pdf_pages_loaded(std::vector<float> heights, std::size_t page_count, PdfPageModel model);
  std::pair<std::uint64_t, std::vector<float>> pdf_page_heights() const { return {generation_, heights_}; }
  // Tops of the cards: gap, then each page's height × zoom × scale and a gap.
  std::vector<float> pdf_page_offsets(float gap, float zoom, float scale) const;
  // Whether page `index` needs a render at this scale: not when its picture
  // or its pending request is within 2 % of it. A yes is recorded as the
  // page's pending request.
  bool pdf_should_render_page(std::size_t index, float scale);
  // The page's picture arrived: it is now rendered at its requested scale.
  void page_rendered(std::size_t index);
  // A zoom change: pending requests no longer count.
  void forget_requests();
  // Closed: a new generation, no bytes, no pages, no page model, no poll,
  // and the PDF thread's renders asked so far made stale.
  void pdf_close_document();
  // The PDF thread, once it runs.
  void set_render_handle(PdfRenderHandle handle) { render_handle_ = std::move(handle); }
  // The open document's repeating poll for the PDF thread's answers; the
  // previous one is dropped, and so stopped.
  void pdf_set_poll_timer(std::unique_ptr<QTimer> timer) { poll_timer_ = std::move(timer); }
  const QTimer* pdf_poll_timer() const { return poll_timer_.get(); }

  std::uint64_t generation() const { return generation_; }
  std::size_t page_count() const { return requested_.size(); }
  // The open document's page rows; none before its pages are known.
  ui::RowModel<ui::PdfPage>* pdf_page_model() const { return page_model_.data(); }
  const std::vector<float>& rendered() const { return rendered_; }
  const std::vector<float>& requested() const { return requested_; }

 private:
  std::unique_ptr<QTimer> poll_timer_;
  std::string name_;
  std::vector<float> heights_;
  std::vector<float> rendered_;
  std::vector<float> requested_;
  SharedBytes bytes_ = std::make_shared<const std::vector<std::uint8_t>>();
  std::uint64_t generation_ = 0;
  PdfRenderHandle render_handle_;
  PdfPageModel page_model_;
};

}  // namespace kelv::app::attachments
