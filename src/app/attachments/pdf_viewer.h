// The in-program PDF viewer behind the `PdfViewer` global: opening a PDF
// attachment on the PDF thread, the page rows (at most 30), rendering the
// pages near the visible area at the shown width, the zoom ladder, the page
// jump, the password retry and saving the document.
//
// The password goes to the PDF thread with the open request and is kept
// nowhere else; the viewer's input is cleared once the pages show.
#pragma once

#include <QImage>
#include <QQuickImageProvider>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/attachments/file_saving.h"
#include "app/attachments/pdf_state.h"
#include "pdfview/pdf_worker.h"

namespace kelv::app::ui {
class PdfViewer;
}

namespace kelv::app::attachments {

// Rendered pages for QML: "image://pdf-page/<generation>/<page>/<count>".
class PdfPageImages {
 public:
  void put(std::uint64_t generation, std::size_t page, QImage image);
  QImage get(std::uint64_t generation, std::size_t page) const;
  void drop_all();

 private:
  mutable std::mutex mu_;
  std::map<std::pair<std::uint64_t, std::size_t>, QImage> images_;
};

class PdfPageProvider final : public QQuickImageProvider {
 public:
  explicit PdfPageProvider(std::shared_ptr<const PdfPageImages> images);
  QImage requestImage(const QString& id, QSize* size, const QSize& requested) override;

 private:
  std::shared_ptr<const PdfPageImages> images_;
};

inline constexpr const char* kPdfPageProvider = "pdf-page";
// How often an open document's viewer takes the PDF thread's answers, in ms.
inline constexpr int kPdfPollInterval = 120;

// Height over width for the first `count` pages: the heights the viewer's
// record keeps. A width below 1 counts as
// 1, so a page with no width gets its height as ratio and one with no height
// a flat card, each as the file states it.
std::vector<float> page_aspect_ratios(const std::vector<pdfview::PageSize>& sizes, int count);

struct PdfViewerEnvironment {
  // Device pixels per logical pixel of the window.
  std::function<float()> scale;
  // 0 French, 1 English, 2 German.
  std::function<int()> language;
  SaveDialog save_dialog;
};

class PdfViewerHandlers {
 public:
  PdfViewerHandlers(ui::PdfViewer& viewer, PdfViewerEnvironment env);
  ~PdfViewerHandlers();
  PdfViewerHandlers(const PdfViewerHandlers&) = delete;
  PdfViewerHandlers& operator=(const PdfViewerHandlers&) = delete;

  void install();
  // Shows the viewer loading this document.
  void open_document(std::vector<std::uint8_t> bytes, std::string name);
  void close_pdf_viewer();
  // An answer of the PDF thread, on the user-interface thread.
  void complete_pdf_message(pdfview::PdfReply reply);
  // Takes the PDF thread's answers that came since the last poll.
  void poll_pdf_replies();
  void render_visible_pdf_pages();

  std::shared_ptr<PdfPageImages> images() const { return images_; }
  const PdfViewState& state() const { return state_; }
  // Page sizes in points of the open document, as the PDF thread read them.
  const std::vector<pdfview::PageSize>& page_sizes() const { return page_sizes_; }
  // Render requests sent per page of the open document (for the tests).
  const std::vector<int>& render_counts() const { return render_counts_; }

 private:
  pdfview::PdfWorker& worker();
  void apply_pdf_zoom(float zoom);
  void go_to_page(int page);
  void submit_password(const std::string& password);
  void save_viewed_pdf();
  void update_pdf_current_page();
  // Where each page card starts at the current width and zoom.
  std::vector<float> pdf_page_tops() const;

  ui::PdfViewer& viewer_;
  PdfViewerEnvironment env_;
  PdfViewState state_;
  std::optional<pdfview::PdfWorker> worker_;
  std::shared_ptr<PdfPageImages> images_ = std::make_shared<PdfPageImages>();
  struct ReplyInbox {
    std::mutex mu;
    std::deque<pdfview::PdfReply> replies;
  };
  std::shared_ptr<ReplyInbox> inbox_ = std::make_shared<ReplyInbox>();
  std::vector<pdfview::PageSize> page_sizes_;
  std::vector<int> render_counts_;
  std::uint64_t image_counter_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace kelv::app::attachments
