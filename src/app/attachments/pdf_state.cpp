/*
 * Holds the arithmetic and bookkeeping behind the PDF viewer. Loading, retrying with a password
 * and closing each raise the generation number, which tells late answers to an earlier opening
 * apart. The heights, rendered and requested lists are filled together once the pages are known
 * and cleared together, so one index serves all three.
 */
#include "app/attachments/pdf_state.h"

#include <algorithm>
#include <cmath>

namespace kelv::app::attachments {

std::optional<float> zoom_out_step(float zoom) {
  // The tolerance keeps a zoom that sits on a step from choosing that step again: 1.0 becomes
  // 0.999 and goes down to 0.75, while 1.1 goes to 1.0.
  const float z = zoom - kZoomTolerance;
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it)
    if (z > *it) return *it;
  return std::nullopt;
}

std::optional<float> zoom_in_step(float zoom) {
  const float z = zoom + kZoomTolerance;
  for (float step : kZoomSteps)
    if (z < step) return step;
  return std::nullopt;
}

int pdf_current_page(const std::vector<float>& offsets, float scroll_y, float view_height) {
  // Scrolling down makes scroll_y negative: at -500 in a view 1000 high, the line lies at 800.
  const float line = -scroll_y + 0.3F * view_height;
  for (std::size_t i = offsets.size(); i > 0; --i)
    if (line >= offsets[i - 1]) return static_cast<int>(i);
  return 1;
}

std::uint64_t PdfViewState::pdf_load_document(std::vector<std::uint8_t> bytes, std::string name) {
  name_ = std::move(name);
  generation_ += 1;
  bytes_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  heights_.clear();
  rendered_.clear();
  requested_.clear();
  page_model_.clear();
  return generation_;
}

std::pair<std::uint64_t, SharedBytes> PdfViewState::pdf_next_generation() {
  generation_ += 1;
  return {generation_, bytes_};
}

void PdfViewState::pdf_pages_loaded(std::vector<float> heights, std::size_t page_count, PdfPageModel model) {
  heights_ = std::move(heights);
  // Zero stands for no picture and no request.
  rendered_.assign(page_count, 0.0F);
  requested_.assign(page_count, 0.0F);
  page_model_ = std::move(model);
}

std::vector<float> PdfViewState::pdf_page_offsets(float gap, float zoom, float scale) const {
  const float f = zoom * scale;
  std::vector<float> out;
  out.reserve(heights_.size());
  float top = gap;
  for (float h : heights_) {
    out.push_back(top);
    // With gap 10, factor 100 and heights 1.5 and 1, the tops are 10 and 170.
    top = top + h * f + gap;
  }
  return out;
}

bool PdfViewState::pdf_should_render_page(std::size_t index, float scale) {
  if (index >= requested_.size()) return false;
  const float r = rendered_[index];
  if (r > 0 && std::abs(r - scale) < 0.02F * scale) return false;
  const float q = requested_[index];
  if (q > 0 && std::abs(q - scale) < 0.02F * scale) return false;
  requested_[index] = scale;
  return true;
}

void PdfViewState::page_rendered(std::size_t index) {
  // After forget_requests the request is 0, and the scale rendered earlier stands.
  if (index < rendered_.size() && requested_[index] > 0) rendered_[index] = requested_[index];
}

void PdfViewState::forget_requests() { std::ranges::fill(requested_, 0.0F); }

void PdfViewState::pdf_close_document() {
  generation_ += 1;
  bytes_ = std::make_shared<const std::vector<std::uint8_t>>();
  name_.clear();
  heights_.clear();
  rendered_.clear();
  requested_.clear();
  page_model_.clear();
  poll_timer_.reset();
  if (render_handle_) render_handle_->fetch_add(1);
}

}  // namespace kelv::app::attachments
