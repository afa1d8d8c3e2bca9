#include "mailview/render/worker.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "base/text/charsets.h"
#include "core/startup/db_open_thread.h"
#include "mailview/render/batch.h"
#include "mailview/render/memory.h"
#include "mailview/render/render_threads.h"
#include "mailview/render/watchdog.h"
#include "shim/fatal.h"
#include "shim/log.h"
#include "shim/thread_name.h"

namespace kelv::mailview::render {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(16);

struct WorkerState {
  std::uint64_t view_id = 0;
  const ResultPoster* post = nullptr;
  WorkerLimits limits;
  std::unique_ptr<RenderedMail> mail;
  std::uint64_t generation = 0;
  request::Scroll visible{0.0f, 1500.0f};
  std::shared_ptr<ResourceProvider> resources = std::make_shared<ResourceProvider>();
  std::shared_ptr<LinkQueue> links = std::make_shared<LinkQueue>();
  // The first frame of the page showed only its visible band: the rest of
  // its window is painted when no request waits.
  bool rest_pending = false;
  // A long page shown by its beginning: the whole, prepared, is built when
  // no request waits (or before the next request other than a new page).
  std::unique_ptr<RenderedMail> pending;

  void send(MailViewEventKind k) const {
    if (post && *post) (*post)(MailViewEvent{view_id, std::move(k)});
  }
};

result::Frame frame_of(PaintedWindow pw, std::string reason, std::uint64_t generation, float page_height,
                       float page_width, float view_width) {
  result::Frame f;
  f.reason = std::move(reason);
  f.image_width = pw.image_width;
  f.image_height = pw.image_height;
  f.pixels = std::move(pw.pixels);
  f.generation = generation;
  f.layout_ms = pw.layout_ms;
  f.paint_ms = pw.paint_ms;
  f.window_top = pw.window_top;
  f.document_height = page_height;
  f.page_width = page_width;
  f.view_width = view_width;
  return f;
}

void post_render_result(WorkerState& w, std::string reason) {
  if (!w.mail) return;
  // After a first frame of the visible band alone, the window is chosen
  // afresh: this frame is the whole of it.
  if (std::exchange(w.rest_pending, false)) w.mail->window.valid = false;
  PaintedWindow pw = paint_mail_window(*w.mail, w.visible.top, w.visible.bottom);
  w.send(frame_of(std::move(pw), std::move(reason), w.generation, document_height(*w.mail),
                  document_width(*w.mail), w.mail->width));
}

void post_band(WorkerState& w, std::string reason) {
  PaintedWindow pw = paint_mail_band(*w.mail, w.visible.top, w.visible.bottom);
  w.rest_pending = pw.band_only;
  w.send(frame_of(std::move(pw), std::move(reason), w.generation, document_height(*w.mail),
                  document_width(*w.mail), w.mail->width));
}

// The beginning of a page a browser would show before the rest: about the
// first screens of a newsletter.
constexpr std::size_t kHeadBytes = 16 * 1024;

void apply_batch(WorkerState& w, Batch& b) {
  if (w.pending && !b.render) {
    build_prepared_mail(*w.pending, w.limits.budget);
    w.mail = std::move(w.pending);
    post_render_result(w, "suite");
  }
  if (b.render) {
    w.generation = b.render->generation;
    // The old page goes before the new one is built, so that reading one
    // message after another never holds two pages at once.
    w.mail.reset();
    w.pending.reset();
    // The test switch: a value that is not UTF-8 text is no trigger.
    if (const char* trigger = std::getenv("KELV_ESSAI_PANIQUE");
        trigger && base::text::is_valid_utf8(trigger) && b.render->html.find(trigger) != std::string::npos) {
      throw std::runtime_error("panique provoquée pour l'essai");
    }
    if (b.render->options) w.resources->set_language(b.render->options->language);
    auto page = prepare_mail_document(b.render->html, w.resources, w.links,
                                      b.render->options ? std::optional(quote_mark_options(*b.render->options))
                                                        : std::nullopt,
                                      b.render->width, b.render->scale, w.limits.nesting);
    // A long page sent alone shows its beginning first, when that fills the
    // view; what else the batch asks needs the whole page.
    const bool alone = !b.fold && !b.resize && b.pointers.empty() && !b.copy;
    if (auto head = alone ? build_mail_head(*page, kHeadBytes, w.limits.budget) : nullptr;
        head && document_height(*head) >= w.visible.bottom) {
      PaintedWindow pw = paint_mail_band(*head, w.visible.top, w.visible.bottom);
      w.send(frame_of(std::move(pw), fmt::format("analyse {:.1f} ms", page->build_ms + head->build_ms),
                      w.generation, document_height(*head), document_width(*head), head->width));
      if (b.render->options) w.send(result::StructureFlags{w.generation, page->has_quotes, page->has_signatures});
      w.pending = std::move(page);
      return;
    }
    build_prepared_mail(*page, w.limits.budget);
    w.mail = std::move(page);
    post_band(w, fmt::format("analyse {:.1f} ms", w.mail->build_ms));
    // Without marking options there is nothing to fold, and nothing to tell.
    if (b.render->options) w.send(result::StructureFlags{w.generation, w.mail->has_quotes, w.mail->has_signatures});
  }
  if (b.fold && w.mail && apply_fold(*w.mail, b.fold->quotes_shown, b.fold->signatures_shown)) {
    post_render_result(w, "repli");
  }
  if (b.resize && w.mail) {
    resize_view(*w.mail, b.resize->width, b.resize->scale);
    post_render_result(w, "largeur");
  }
  if (w.mail && apply_loaded_resources(*w.mail)) post_render_result(w, "ressources");
  // A scroll sent with a new page was read before it was built: its band is
  // the one in view.
  if (b.scroll && w.mail && !b.render && scroll_needs_repaint(*w.mail, w.visible.top, w.visible.bottom)) {
    post_render_result(w, "défilement");
  }
  // The rest of the page, unless a frame of this batch painted it or a new
  // page came with it.
  if (b.rest && w.mail && w.rest_pending && !b.render) post_render_result(w, "suite");
  if (!b.pointers.empty()) {
    if (w.mail) {
      const std::uint8_t cursor_before = cursor_kind(*w.mail);
      const auto sel_before = selection_ranges(*w.mail);
      for (const auto& p : b.pointers) dispatch_pointer_event(*w.mail, p.kind, p.button_down, p.shift, p.x, p.y);
      const std::uint8_t cursor_after = cursor_kind(*w.mail);
      if (cursor_after != cursor_before) w.send(result::Cursor{cursor_after});
      if (selection_ranges(*w.mail) != sel_before) post_render_result(w, "sélection");
    }
    for (ActivatedLink& l : w.links->take()) w.send(result::OpenLink{std::move(l.url), std::move(l.text)});
  }
  if (b.copy && w.mail) {
    if (auto text = selected_text(*w.mail); text && !text->empty()) w.send(result::CopyText{std::move(*text)});
  }
}

}  // namespace

void run_mail_view_worker(shim::Receiver<MailViewRequest> rx, std::uint64_t view_id, const ResultPoster& post,
                          const WorkerLimits& limits) {
  WorkerState w;
  w.view_id = view_id;
  w.post = &post;
  w.limits = limits;
  for (;;) {
    // The wait doubles as the polling period for resources that arrived
    // after a layout: a timed-out wait goes on with an empty batch.
    std::optional<MailViewRequest> first;
    // The rest of a page waits for nothing but the requests already sent.
    const bool rest = (w.rest_pending && w.mail) || w.pending;
    const auto wait = rest ? std::chrono::milliseconds(0) : kPoll;
    if (rx.recv_for(wait, first) == shim::RecvStatus::Closed) break;
    // An empty batch whose counter has not moved has nothing to do.
    if (!first && !rest && !(w.mail && w.resources->resource_changes() != w.mail->resources_seen)) continue;
    Batch b;
    b.rest = rest;
    if (first) b.add(std::move(*first));
    while (auto more = rx.try_recv()) b.add(std::move(*more));
    if (b.scroll) w.visible = *b.scroll;
    const std::uint64_t id_before = w.generation;
    try {
      if (b.clear) {
        w.mail.reset();
        w.pending.reset();
        w.resources->reset_page();
        drop_thread_caches();
        trim_memory();
        continue;
      }
      // The batch's results wait until the watch has ended: a batch given up
      // meanwhile posts nothing more, its page is dropped.
      const std::uint64_t request = b.render ? b.render->generation : w.generation;
      std::vector<MailViewEventKind> held;
      ResultPoster hold = [&held](MailViewEvent r) { held.push_back(std::move(r.kind)); };
      WatchedBatch watch(w.limits.budget, [&post, view_id, request] {
        if (post) post(MailViewEvent{view_id, result::RenderAbandoned{request}});
      });
      w.post = &hold;
      bool abandoned = false;
      try {
        apply_batch(w, b);
      } catch (const RenderBudgetExceeded&) {
        abandoned = true;
        watch.abandon_now();
      } catch (...) {
        w.post = &post;
        watch.finish();
        throw;
      }
      w.post = &post;
      if (watch.finish() || abandoned) {
        log::get("kelvaran_mailview::worker")
            ->warn("mise en page de plus de {} ms, page abandonnée", w.limits.budget.count());
        w.mail.reset();
        w.pending.reset();
        w.resources->reset_page();
        continue;
      }
      for (auto& r : held) w.send(std::move(r));
    } catch (...) {
      shim::report_panic(std::current_exception());
      const std::string message = core::startup::panic_payload_text(std::current_exception());
      log::get("kelvaran_mailview::worker")
          ->error("le moteur HTML a paniqué, panique rattrapée : {}", message);
      w.mail.reset();
      w.pending.reset();
      w.resources->reset_page();
      w.send(result::Panicked{message, std::max(id_before, w.generation)});
    }
  }
}

std::optional<shim::Sender<MailViewRequest>> start_mail_view_worker(std::uint64_t view_id, ResultPoster post) {
  auto [tx, rx] = shim::make_channel<MailViewRequest>();
  auto holder = std::make_shared<shim::Receiver<MailViewRequest>>(std::move(rx));
  if (!run_on_render_thread([holder, view_id, post = std::move(post)] {
        shim::set_current_thread_name(fmt::format("mail-view-{}", view_id));
        run_mail_view_worker(std::move(*holder), view_id, post);
      })) {
    log::get("kelvaran_mailview::worker")->error("impossible de démarrer le fil de rendu du message {}", view_id);
    return std::nullopt;
  }
  return std::move(tx);
}

void send_mailview_request(const shim::Sender<MailViewRequest>& worker, MailViewRequest request) {
  (void)worker.send(std::move(request));
}

std::uint64_t next_render_generation() {
  static std::atomic<std::uint64_t> counter{1};
  return counter.fetch_add(1);
}

}  // namespace kelv::mailview::render
