/*
 * Drives the PDF viewer between the interface and the PDF thread. Opening a document sends its
 * bytes to the worker under a new generation; the worker's answers collect in a locked inbox, and
 * a timer on the interface's thread takes them out and applies those whose generation is still
 * current. Once the pages are known, scrolling, resizing, zooming and page jumps lead to one pass
 * that requests pictures for the pages near the view. Finished pictures go into a shared store,
 * from which the image provider serves them to QML by address.
 */
#include "app/attachments/pdf_viewer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "app/runtime/ui_guard.h"
#include "app/texts/catalogue.h"
#include "app/ui/globals.h"
#include "app/ui/row_model.h"
#include "shim/log.h"
#include "shim/runtime.h"

namespace kelv::app::attachments {

namespace {

ui::RowModel<ui::PdfPage>* rows_of(ui::PdfViewer& viewer) {
  // Gives null when the global holds no model or one of another type, so callers test the result
  // before they use it.
  return dynamic_cast<ui::RowModel<ui::PdfPage>*>(viewer.get_pdf_pages());
}

}  // namespace

std::vector<float> page_aspect_ratios(const std::vector<pdfview::PageSize>& sizes, int count) {
  // A negative count is raised to 0 before the cast, as it would otherwise turn into a huge
  // unsigned number.
  const std::size_t n = std::min(sizes.size(), static_cast<std::size_t>(std::max(count, 0)));
  std::vector<float> ratios;
  ratios.reserve(n);
  // A page 600 wide and 900 high gives 1.5.
  for (std::size_t i = 0; i < n; ++i) ratios.push_back(sizes[i].height / std::max(sizes[i].width, 1.0F));
  return ratios;
}

void PdfPageImages::put(std::uint64_t generation, std::size_t page, QImage image) {
  // The lock is needed because Qt Quick may ask the provider for images from a thread other than
  // the interface's.
  std::lock_guard lock(mu_);
  // Only the open document's pages are kept.
  std::erase_if(images_, [generation](const auto& kv) { return kv.first.first != generation; });
  images_[{generation, page}] = std::move(image);
}

QImage PdfPageImages::get(std::uint64_t generation, std::size_t page) const {
  std::lock_guard lock(mu_);
  auto it = images_.find({generation, page});
  // A QImage shares its pixels with its copies, so the returned one stays valid after put or
  // drop_all removes the entry.
  return it == images_.end() ? QImage() : it->second;
}

void PdfPageImages::drop_all() {
  std::lock_guard lock(mu_);
  images_.clear();
}

PdfPageProvider::PdfPageProvider(std::shared_ptr<const PdfPageImages> images)
    : QQuickImageProvider(QQuickImageProvider::Image), images_(std::move(images)) {}

QImage PdfPageProvider::requestImage(const QString& id, QSize* size, const QSize& /*requested*/) {
  // "<generation>/<page>/<count>": the count only gives each picture a new
  // address so that the card reloads it.
  bool gen_ok = false;
  bool page_ok = false;
  const auto generation = id.section(QLatin1Char('/'), 0, 0).toULongLong(&gen_ok);
  const auto page = id.section(QLatin1Char('/'), 1, 1).toULongLong(&page_ok);
  // An id that does not parse is treated like a picture no longer in the store: both end in the
  // white pixel below, so QML gets a valid image rather than a load error.
  QImage image = gen_ok && page_ok ? images_->get(generation, page) : QImage();
  if (image.isNull()) {
    image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
  }
  if (size != nullptr) *size = image.size();
  return image;
}

PdfViewerHandlers::PdfViewerHandlers(ui::PdfViewer& viewer, PdfViewerEnvironment env)
    : viewer_(viewer), env_(std::move(env)) {}

PdfViewerHandlers::~PdfViewerHandlers() {
  *alive_ = false;
  if (!worker_) return;
  // Renders still queued for this viewer are dropped by the PDF thread, and
  // closing the channel ends it after the page it is on. That end is waited
  // for (a few seconds at most): a thread still inside the PDF library while
  // the process tears down that library's globals crashes the exit.
  worker_->generation->fetch_add(1);
  // Taken before the reset, since the worker and its members are gone afterwards. It expires once
  // the thread lets go of its side.
  const auto running = worker_->running;
  worker_.reset();
  // 500 rounds of 10 ms make a wait of 5 seconds at most, and it blocks the calling thread.
  for (int i = 0; i < 500 && !running.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!running.expired()) log::get("attachments")->warn("le fil du lecteur PDF ne s'est pas arrêté");
}

void PdfViewerHandlers::install() {
  // The callbacks stay with the global: they act only on the interface's
  // thread, and do nothing once these handlers are gone.
  auto guarded = [this](auto fn) {
    // Each callback gets the handlers as its first argument, which lets the lambdas below do
    // without captures; alive_ is shared with the guard and so outlives this object.
    return runtime::ui_guarded(alive_, [this, fn](auto... args) { fn(this, args...); });
  };
  viewer_.on_pdf_close(guarded([](PdfViewerHandlers* h) { h->close_pdf_viewer(); }));
  viewer_.on_pdf_zoom_out(guarded([](PdfViewerHandlers* h) {
    if (auto z = zoom_out_step(h->viewer_.get_pdf_zoom())) h->apply_pdf_zoom(*z);
  }));
  viewer_.on_pdf_zoom_in(guarded([](PdfViewerHandlers* h) {
    if (auto z = zoom_in_step(h->viewer_.get_pdf_zoom())) h->apply_pdf_zoom(*z);
  }));
  viewer_.on_pdf_go_to_page(guarded([](PdfViewerHandlers* h, int page) { h->go_to_page(page); }));
  viewer_.on_pdf_submit_password(
      guarded([](PdfViewerHandlers* h, const QString& password) { h->submit_password(password.toStdString()); }));
  viewer_.on_save_pdf_clicked(guarded([](PdfViewerHandlers* h) { h->save_viewed_pdf(); }));
  viewer_.on_pdf_scrolled(guarded([](PdfViewerHandlers* h) { h->render_visible_pdf_pages(); }));
  // A new size changes the cards' width, the visible range or both.
  QObject::connect(&viewer_, &ui::PdfViewer::page_widthChanged, &viewer_, [this, alive = alive_] {
    if (*alive) render_visible_pdf_pages();
  });
  // The flag is captured by value because the connection belongs to the viewer, which can outlast
  // these handlers; the destructor sets it to false.
  QObject::connect(&viewer_, &ui::PdfViewer::pdf_view_heightChanged, &viewer_, [this, alive = alive_] {
    if (*alive) render_visible_pdf_pages();
  });
}

pdfview::PdfWorker& PdfViewerHandlers::worker() {
  // The thread starts with the first request, so a viewer that never opens a document has none. It
  // is then kept for later documents.
  if (!worker_) {
    // The answers wait in the inbox for the open document's poll.
    worker_ = pdfview::spawn_pdf_worker([inbox = inbox_](pdfview::PdfReply reply) {
      std::lock_guard lock(inbox->mu);
      inbox->replies.push_back(std::move(reply));
    });
    // Lets pdf_close_document make queued renders stale without knowing the worker.
    state_.set_render_handle(worker_->generation);
  }
  return *worker_;
}

void PdfViewerHandlers::open_document(std::vector<std::uint8_t> bytes, std::string name) {
  viewer_.set_pdf_title(QString::fromStdString(name));
  // The title is set first because the name is moved away here. From this point answers to the
  // previous document no longer match the generation.
  const auto generation = state_.pdf_load_document(std::move(bytes), std::move(name));
  images_->drop_all();
  page_sizes_.clear();
  render_counts_.clear();
  viewer_.set_pdf_viewer_open(true);
  viewer_.set_pdf_loading(true);
  viewer_.set_pdf_error_kind(ui::PdfPasswordState::None);
  viewer_.set_pdf_error_text(QString());
  // With a total of 0, render_visible_pdf_pages returns at once, so resetting zoom and scroll
  // below cannot request pages of the old document.
  viewer_.set_pdf_page_total(0);
  viewer_.set_pdf_current_page(1);
  viewer_.set_pdf_zoom(1.0F);
  viewer_.set_pdf_scroll_y(0.0F);
  viewer_.set_pdf_many_pages(false);
  if (auto* rows = rows_of(viewer_)) rows->set_rows({});
  // No password is sent on the first try; a protected file answers with PasswordRequired, and
  // submit_password then asks again.
  pdfview::pdfview_request(worker(), generation, *state_.pdf_document_bytes(), std::nullopt);
  auto poll = std::make_unique<QTimer>();
  poll->setInterval(kPdfPollInterval);
  // The timer is owned by state_, a member of this object, so it is destroyed along with these
  // handlers and needs no alive_ check.
  QObject::connect(poll.get(), &QTimer::timeout, [this] { poll_pdf_replies(); });
  poll->start();
  state_.pdf_set_poll_timer(std::move(poll));
}

void PdfViewerHandlers::poll_pdf_replies() {
  std::deque<pdfview::PdfReply> replies;
  {
    std::lock_guard lock(inbox_->mu);
    // Swapping keeps the lock short: the PDF thread can add answers while these are handled, and
    // the new ones wait for the next poll. The order of arrival is kept.
    replies.swap(inbox_->replies);
  }
  for (auto& reply : replies) complete_pdf_message(std::move(reply));
}

void PdfViewerHandlers::close_pdf_viewer() {
  // Closing twice does nothing, so the generation is not raised a second time.
  if (!viewer_.get_pdf_viewer_open()) return;
  viewer_.set_pdf_viewer_open(false);
  if (auto* rows = rows_of(viewer_)) rows->set_rows({});
  viewer_.set_pdf_page_total(0);
  viewer_.set_pdf_loading(false);
  viewer_.set_pdf_error_kind(ui::PdfPasswordState::None);
  viewer_.set_pdf_error_text(QString());
  // This also stops the poll. An answer that lands after the inbox is emptied below waits there
  // until the next document's poll, where its old generation gets it dropped.
  state_.pdf_close_document();
  images_->drop_all();
  page_sizes_.clear();
  // What the PDF thread still answered belongs to the closed document.
  std::lock_guard lock(inbox_->mu);
  inbox_->replies.clear();
}

void PdfViewerHandlers::complete_pdf_message(pdfview::PdfReply reply) {
  const int lang = env_.language ? env_.language() : 0;
  if (auto* opened = std::get_if<pdfview::PdfOpened>(&reply)) {
    // If a password retry has raised the generation from 4 to 5, an answer for 4 stops here. The
    // other kinds of answer make the same test.
    if (opened->document_id != state_.generation()) return;
    page_sizes_ = opened->page_sizes;
    const int total = static_cast<int>(opened->page_sizes.size());
    // A file of 45 pages gets 30 rows, while the total still reads 45 and the many-pages flag is
    // set.
    const int shown = std::min(total, kMaxPdfRows);
    std::vector<float> heights = page_aspect_ratios(opened->page_sizes, shown);
    std::vector<ui::PdfPage> rows;
    rows.reserve(heights.size());
    for (const float ratio : heights) rows.push_back(ui::PdfPage{QString(), ratio, false});
    auto* model = rows_of(viewer_);
    if (model != nullptr) model->set_rows(std::move(rows));
    // The rows are built before this call because it takes the heights away. The model may be
    // null, and rendered pages are then dropped on arrival.
    state_.pdf_pages_loaded(std::move(heights), static_cast<std::size_t>(shown), model);
    render_counts_.assign(static_cast<std::size_t>(shown), 0);
    viewer_.set_pdf_page_total(total);
    viewer_.set_pdf_many_pages(total > kMaxPdfRows);
    viewer_.set_pdf_loading(false);
    viewer_.set_pdf_error_kind(ui::PdfPasswordState::None);
    viewer_.set_pdf_error_text(QString());
    viewer_.set_pdf_current_page(1);
    // Must come last: the pass returns early while the total is 0 or an error kind is set.
    render_visible_pdf_pages();
  } else if (auto* failed = std::get_if<pdfview::PdfOpenFailed>(&reply)) {
    if (failed->document_id != state_.generation()) return;
    viewer_.set_pdf_loading(false);
    switch (failed->error.kind) {
      case pdfview::PdfErrorKind::PasswordRequired:
        viewer_.set_pdf_error_text(QString());
        viewer_.set_pdf_error_kind(ui::PdfPasswordState::Required);
        break;
      case pdfview::PdfErrorKind::WrongPassword:
        // The reason stands alone under the heading: in the user's language.
        viewer_.set_pdf_error_text(
            QString::fromUtf8(texts::text(texts::TextKey::SharedTexts_pdf_wrong_password_text, lang)));
        viewer_.set_pdf_error_kind(ui::PdfPasswordState::Wrong);
        break;
      default:
        // An unreadable file is no password case: its reason shows in
        // place of the pages.
        viewer_.set_pdf_error_kind(ui::PdfPasswordState::None);
        viewer_.set_pdf_error_text(
            QString::fromUtf8(texts::text(texts::TextKey::SharedTexts_pdf_failed_text, lang)) +
            QStringLiteral(" (") + QString::fromStdString(pdfview::pdf_error_display(failed->error, lang)) +
            QStringLiteral(")"));
        break;
    }
  } else if (auto* page = std::get_if<pdfview::PdfRendered>(&reply)) {
    if (page->document_id != state_.generation()) return;
    const auto index = static_cast<std::size_t>(page->page_index);
    auto* model = state_.pdf_page_model();
    // The model is held by a QPointer, which turns null if the model is destroyed before the
    // picture arrives.
    if (index >= state_.page_count() || model == nullptr) return;
    state_.page_rendered(index);
    // Zooming leaves the document's generation alone, so this replaces the page's old picture and
    // keeps those of the other pages.
    images_->put(state_.generation(), index, std::move(page->page.image));
    ui::PdfPage row;
    row.ratio = state_.pdf_page_heights().second[index];
    row.rendered = true;
    row.cut = page->page.cut;
    row.source = QStringLiteral("image://%1/%2/%3/%4")
                     .arg(QLatin1String(kPdfPageProvider))
                     .arg(state_.generation())
                     .arg(index)
                     .arg(++image_counter_);
    model->set_row(static_cast<int>(index), row);
  } else if (auto* page_failed = std::get_if<pdfview::PdfPageFailed>(&reply)) {
    if (page_failed->document_id != state_.generation()) return;
    // The page's request stays recorded, so a failed page is not asked for again at the same scale
    // until a zoom change forgets the requests.
    log::get("pdfview")->warn("PDF page {} : {}", page_failed->page_index + 1,
                              pdfview::pdf_error_display(page_failed->error));
  }
}

std::vector<float> PdfViewerHandlers::pdf_page_tops() const {
  return state_.pdf_page_offsets(viewer_.get_pdf_page_gap(), viewer_.get_pdf_zoom(),
                                 viewer_.get_page_width());
}

void PdfViewerHandlers::render_visible_pdf_pages() {
  if (!viewer_.get_pdf_viewer_open() || viewer_.get_pdf_page_total() == 0 || viewer_.get_pdf_error_kind() != ui::PdfPasswordState::None) return;
  const float fit = viewer_.get_page_width();
  const float zoom = viewer_.get_pdf_zoom();
  const float width = fit * zoom;
  const float scroll = viewer_.get_pdf_scroll_y();
  const float height = viewer_.get_pdf_view_height();
  const float dpr = env_.scale ? env_.scale() : 1.0F;
  const auto [generation, heights] = state_.pdf_page_heights();
  const auto tops = pdf_page_tops();
  for (std::size_t i = 0; i < heights.size(); ++i) {
    const float h = heights[i] * (zoom * fit);
    const float margin = h * 0.5F;
    // A page counts as near when it lies within half its own height of the view. A card 400 high
    // at top 1000, in a view 800 high, qualifies while -scroll runs from 0 to 1600.
    if (-scroll > tops[i] + h + margin) continue;
    if (tops[i] - margin > height - scroll) continue;
    // Asked after the range tests because a yes is recorded as a request; a page skipped
    // afterwards would look pending without having been sent.
    if (!state_.pdf_should_render_page(i, width * dpr)) continue;
    pdfview::pdfview_render_request(worker(), generation, i, width, dpr);
    if (i < render_counts_.size()) render_counts_[i] += 1;
  }
  update_pdf_current_page();
}

void PdfViewerHandlers::update_pdf_current_page() {
  if (state_.page_count() == 0) return;
  const auto tops = pdf_page_tops();
  viewer_.set_pdf_current_page(pdf_current_page(tops, viewer_.get_pdf_scroll_y(), viewer_.get_pdf_view_height()));
}

void PdfViewerHandlers::apply_pdf_zoom(float zoom) {
  const float old = viewer_.get_pdf_zoom();
  // Leaving here keeps the pending renders, which a real change makes stale below. Otherwise the
  // scroll position is scaled too: from zoom 1 to 1.5, -400 becomes -600.
  if (std::abs(old - zoom) < kZoomTolerance) return;
  // The same part of the document stays at the top of the view.
  if (old > 0) viewer_.set_pdf_scroll_y(viewer_.get_pdf_scroll_y() * zoom / old);
  viewer_.set_pdf_zoom(zoom);
  // The renders queued at the old zoom become stale, so their requests must be forgotten as well,
  // or those pages would seem pending. Both come before the new pass, whose requests have to
  // count.
  if (worker_) worker_->generation->fetch_add(1);
  state_.forget_requests();
  render_visible_pdf_pages();
}

void PdfViewerHandlers::go_to_page(int page) {
  const int count = static_cast<int>(state_.page_count());
  if (count == 0) return;
  // Clamps to the pages shown, not to the file's total: page 40 of a 45-page file leads to page
  // 30. The bounds are valid because a count of 0 has already returned.
  const int p = std::clamp(page, 1, count);
  const float gap = viewer_.get_pdf_page_gap();
  const auto tops = pdf_page_tops();
  // Leaves one gap above the card: with gap 10 and a top of 510 the scroll is -500, and page 1
  // gives 0.
  viewer_.set_pdf_scroll_y(gap - tops[static_cast<std::size_t>(p - 1)]);
  viewer_.set_pdf_current_page(p);
  render_visible_pdf_pages();
}

void PdfViewerHandlers::submit_password(const std::string& password) {
  // The first opening already tried the empty password: a file that asks
  // for one is not opened by it, and trying again would only read it anew.
  if (password.empty() || state_.pdf_document_bytes()->empty()) return;
  viewer_.set_pdf_loading(true);
  viewer_.set_pdf_error_kind(ui::PdfPasswordState::None);
  viewer_.set_pdf_error_text(QString());
  // The new generation keeps a late answer to the earlier try from overwriting the result of this
  // one.
  auto [generation, bytes] = state_.pdf_next_generation();
  pdfview::pdfview_request(worker(), generation, *bytes, password);
}

void PdfViewerHandlers::save_viewed_pdf() {
  auto [name, bytes] = state_.pdf_name_and_bytes();
  if (!bytes || bytes->empty() || !env_.save_dialog) return;
  // The coroutine captures the name, a share of the bytes and the dialog, but not these handlers,
  // so closing the viewer during the save does not free the bytes.
  shim::spawn_detached([name = std::move(name), bytes = std::move(bytes),
                        dialog = env_.save_dialog]() -> boost::asio::awaitable<void> {
    auto saving = save_bytes_to_file(name, *bytes, dialog);
    auto outcome = co_await std::move(saving);
    // Other outcomes end silently.
    if (outcome.kind == SaveOutcome::Kind::Failed)
      log::get("attachments")->warn("enregistrement du PDF : {}", outcome.error);
  });
}

}  // namespace kelv::app::attachments
