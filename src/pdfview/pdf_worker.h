// The PDF worker: one thread that opens documents and renders their pages on
// request. The user-interface side holds a PdfWorker; every Open makes the
// renders asked before it stale, so they are skipped or their result dropped.
#pragma once
#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pdfview/pdf_document.h"
#include "shim/channel.h"

namespace kelv::pdfview {

struct PdfOpen {
  std::vector<std::uint8_t> bytes;
  std::optional<std::string> password;
  std::uint64_t document_id = 0;
};
struct PdfRender {
  std::uint64_t document_id = 0;
  std::uint64_t generation = 0;
  std::uint64_t page_index = 0;
  float width = 0;
  float scale = 1;
};
using PdfRequest = std::variant<PdfOpen, PdfRender>;

struct PdfOpened {
  std::uint64_t document_id = 0;
  std::vector<PageSize> page_sizes;
};
struct PdfOpenFailed {
  std::uint64_t document_id = 0;
  PdfError error;
};
struct PdfRendered {
  std::uint64_t document_id = 0;
  std::uint64_t page_index = 0;
  RenderedPage page;
};
struct PdfPageFailed {
  std::uint64_t document_id = 0;
  std::uint64_t page_index = 0;
  PdfError error;
};
using PdfReply = std::variant<PdfOpened, PdfOpenFailed, PdfRendered, PdfPageFailed>;

// Delivers a reply to the user-interface thread (called on the worker thread).
using PdfReplyPoster = std::function<void(PdfReply)>;

struct PdfWorker {
  shim::Sender<PdfRequest> sender;
  std::shared_ptr<std::atomic<std::uint64_t>> generation;
  // Expires once the thread's body has returned.
  std::weak_ptr<const void> running;
};

// The name of the one PDF render thread of the process, as the system's
// thread list and the log lines show it.
inline constexpr std::string_view kPdfThreadName = "pdfview";

// Starts the worker thread (kPdfThreadName, 64 MiB stack). The thread ends when
// every copy of the returned PdfWorker is gone, after the request it is on.
PdfWorker spawn_pdf_worker(PdfReplyPoster post);

// Draws one page, in place of the worker's own way unless a test puts a
// failing one in.
using PdfPageRenderer =
    std::function<std::expected<RenderedPage, PdfError>(const PdfDocument&, std::uint64_t, float, float)>;

// The worker's loop, exposed so tests can drive it on a thread of their own.
// Without a renderer each page is drawn by `render_pdf_page_bounded` under
// the page budget, and a render that goes stale while it is drawn is given
// up at once. A renderer that throws fails that page only: the loop and its
// document stay for the next request.
void pdf_worker_loop(shim::Receiver<PdfRequest> rx, std::shared_ptr<std::atomic<std::uint64_t>> generation,
                    const PdfReplyPoster& post, const PdfPageRenderer& renderer = {});

void pdfview_request(const PdfWorker& worker, std::uint64_t document_id, std::vector<std::uint8_t> bytes,
                     std::optional<std::string> password);
void pdfview_render_request(const PdfWorker& worker, std::uint64_t document_id, std::uint64_t page_index, float width,
                            float scale);

}  // namespace kelv::pdfview
