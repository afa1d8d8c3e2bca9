// The PDF viewer's record on the user-interface thread and its arithmetic:
// the zoom ladder, where each page card sits, which page is current, and
// when a page must be rendered again. Every card is as wide as the viewer's
// fit width times the zoom; its height follows the page's own proportions.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelv::app::attachments {

inline constexpr float kZoomSteps[] = {0.5F, 0.75F, 1.0F, 1.25F, 1.5F, 2.0F, 3.0F, 4.0F};
inline constexpr float kZoomTolerance = 0.001F;
// At most this many pages are shown; the rest is left to the file.
inline constexpr int kMaxPdfRows = 30;

// The next smaller or larger step, or none at the end of the ladder. A zoom
// between two steps moves to the neighbouring step in that direction.
std::optional<float> zoom_out_step(float zoom);
std::optional<float> zoom_in_step(float zoom);

// The card width at zoom 1 for a viewer of this width: room for the side
// margins and a scroll bar, never below 100.
float pdf_fit_width(float view_width);

// Tops of the cards: gap, then each card's height (ratio × width) and a gap.
std::vector<float> pdf_page_offsets(const std::vector<float>& ratios, float gap, float card_width);

// The last page (1-based) whose top lies at or above 30 % of the view; 1
// when none.
int pdf_current_page(const std::vector<float>& offsets, float scroll_y, float view_height);

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class PdfViewState {
 public:
  // A new document: a new generation, no pages yet.
  std::uint64_t pdf_load_document(std::vector<std::uint8_t> bytes, std::string name);
  // The same document again (with a password): a new generation.
  std::pair<std::uint64_t, SharedBytes> pdf_next_generation();
  std::pair<std::string, SharedBytes> pdf_name_and_bytes() const { return {name_, bytes_}; }
  SharedBytes pdf_document_bytes() const { return bytes_; }
  // The shown pages' height-to-width ratios (at most kMaxPdfRows of them).
  void pdf_pages_loaded(std::vector<float> ratios);
  // Whether page `index` needs a render at this card width: not when its
  // picture or its pending request is within 2 % of it. A yes is recorded
  // as the page's pending request.
  bool pdf_should_render_page(std::size_t index, float width);
  // The page's picture arrived: it is now rendered at its requested width.
  void page_rendered(std::size_t index);
  // A zoom change: pending requests no longer count.
  void forget_requests();
  // Closed: a new generation, no bytes, no pages.
  void pdf_close_document();

  std::uint64_t generation() const { return generation_; }
  const std::vector<float>& ratios() const { return ratios_; }
  const std::vector<float>& rendered() const { return rendered_; }
  const std::vector<float>& requested() const { return requested_; }

 private:
  std::string name_;
  SharedBytes bytes_ = std::make_shared<const std::vector<std::uint8_t>>();
  std::uint64_t generation_ = 0;
  std::vector<float> ratios_;
  std::vector<float> rendered_;
  std::vector<float> requested_;
};

}  // namespace kelv::app::attachments
