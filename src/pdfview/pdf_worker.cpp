/*
 * Works through a queue of PDF requests on one thread: an open replaces the document the loop
 * holds, a render draws one of its pages, and outcomes go back through the poster. Requesters and
 * loop share a generation counter, which an open raises and each render is stamped with. The loop
 * compares the two before and after drawing and drops a mismatch without a reply, so a caller
 * cannot count on an answer to every render.
 */
#include "pdfview/pdf_worker.h"

#include "pdfview/bounded_render.h"

#include <exception>

#include "core/startup/db_open_thread.h"
#include "shim/fatal.h"
#include "shim/log.h"
#include "shim/stack_thread.h"

namespace kelv::pdfview {
namespace {
constexpr std::size_t kStackBytes = 64ull * 1024 * 1024;
}

void pdf_worker_loop(shim::Receiver<PdfRequest> rx, std::shared_ptr<std::atomic<std::uint64_t>> generation,
                    const PdfReplyPoster& post, const PdfPageRenderer& renderer) {
  std::optional<PdfDocument> doc;
  std::uint64_t doc_id = 0;
  while (auto req = rx.recv()) {
    if (auto* open = std::get_if<PdfOpen>(&*req)) {
      // Dropped before the new one is read, so a failed open leaves no document and later renders
      // are skipped.
      doc.reset();
      const std::uint64_t id = open->document_id;
      std::expected<PdfDocument, PdfError> r = std::unexpected(PdfError{});
      try {
        r = open_pdf_document(std::move(open->bytes), std::move(open->password));
      } catch (...) {
        shim::report_panic(std::current_exception());
        r = std::unexpected(
            PdfError{PdfErrorKind::RendererFault, core::startup::panic_payload_text(std::current_exception()), 0});
      }
      if (r) {
        // The sizes are copied into the reply before the move below takes them out of r.
        post(PdfOpened{id, r->page_sizes});
        doc = std::move(*r);
        doc_id = id;
      } else {
        // At opening, a renderer fault is always an exception caught here
        // or by the opener.
        if (r.error().kind == PdfErrorKind::RendererFault) {
          log::get("pdfview")->error("le moteur PDF a paniqué à l'ouverture, panique rattrapée : {}", r.error().text);
        }
        post(PdfOpenFailed{id, r.error()});
      }
      continue;
    }
    const auto& render = std::get<PdfRender>(*req);
    // A render can carry the current generation and still have nothing to draw from, after a
    // failed open or with another document's id.
    if (render.generation != generation->load() || !doc || doc_id != render.document_id) continue;
    std::expected<RenderedPage, PdfError> page = std::unexpected(PdfError{});
    try {
      if (renderer) {
        page = renderer(*doc, render.page_index, render.width, render.scale);
      } else {
        // A render whose result is no longer wanted ends at once.
        RenderBudget budget;
        // Loads the counter afresh at each call, so an open requested during the drawing is
        // noticed.
        budget.give_up = [&] { return render.generation != generation->load(); };
        page = render_pdf_page_bounded(*doc, render.page_index, render.width, render.scale, budget);
      }
    } catch (...) {
      shim::report_panic(std::current_exception());
      page = std::unexpected(PdfError{PdfErrorKind::RendererFault,
                                      core::startup::panic_payload_text(std::current_exception()), 0});
    }
    // A stale render, given up or not, is dropped without a word.
    if (render.generation != generation->load()) continue;
    if (!page && page.error().kind == PdfErrorKind::RendererFault) {
      log::get("pdfview")->error("le moteur PDF a paniqué au rendu de la page {}, panique rattrapée : {}",
                                 render.page_index, page.error().text);
    }
    if (page && page->cut) {
      log::get("pdfview")->warn("page {} coupée : plus de {} ms de calcul", render.page_index + 1,
                                kPageRenderBudget.count());
    }
    if (page) {
      post(PdfRendered{render.document_id, render.page_index, std::move(*page)});
    } else {
      post(PdfPageFailed{render.document_id, render.page_index, page.error()});
    }
  }
}

PdfWorker spawn_pdf_worker(PdfReplyPoster post) {
  auto [tx, rx] = shim::make_channel<PdfRequest>();
  auto gen = std::make_shared<std::atomic<std::uint64_t>>(0);
  auto rx_holder = std::make_shared<shim::Receiver<PdfRequest>>(std::move(rx));
  // The value is never read, only its lifetime counts: the thread's closure holds the strong
  // reference, the returned PdfWorker a weak one.
  auto running = std::make_shared<int>(0);
  if (!shim::spawn_worker_thread(std::string(kPdfThreadName), kStackBytes,
                                   [rx_holder, gen, running, post = std::move(post)]() mutable {
                                     pdf_worker_loop(std::move(*rx_holder), gen, post);
                                   })) {
    log::get("pdfview")->error("impossible de démarrer le fil {}", kPdfThreadName);
  }
  return PdfWorker{std::move(tx), gen, running};
}

void pdfview_request(const PdfWorker& worker, std::uint64_t document_id, std::vector<std::uint8_t> bytes,
                     std::optional<std::string> password) {
  // Raised before the send, so renders already queued go stale at once: when the counter goes from
  // 4 to 5, one stamped 4 is skipped even if the worker reaches it before this open.
  worker.generation->fetch_add(1, std::memory_order_seq_cst);
  worker.sender.send(PdfOpen{std::move(bytes), std::move(password), document_id});
}

void pdfview_render_request(const PdfWorker& worker, std::uint64_t document_id, std::uint64_t page_index, float width,
                            float scale) {
  worker.sender.send(PdfRender{document_id, worker.generation->load(std::memory_order_seq_cst), page_index, width, scale});
}

}  // namespace kelv::pdfview
