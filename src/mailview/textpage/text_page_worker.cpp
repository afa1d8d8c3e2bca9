/*
 * Merges queued requests into one change to a text page and answers with painted bands and sizes.
 * The loop takes a request and whatever else is queued, folds them into a Batch, and lets
 * Worker::apply change the page and paint at most once. With nothing queued, it measures in short
 * slices while heights are still estimates, and blocks once they are exact. The page belongs to
 * the worker's thread alone; results leave through the poster, stamped with the generation of the
 * text they describe.
 */
#include "mailview/textpage/text_page_worker.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "shim/log.h"
#include "shim/stack_thread.h"

namespace kelv::mailview::textpage {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kStackBytes = 8 * 1024 * 1024;
// The band holds the stretch on screen and this much more above and below
// (at least kMinMargin), and is painted again once the stretch comes within
// a quarter of that of its edge.
constexpr float kMinMargin = 400;
// Caps a band's height in device pixels: at scale 2 a band covers at most 16384 / 2 = 8192 logical
// pixels.
constexpr float kMaxBandDevicePx = 16384;

// What one round has to do. For the text, size and viewport the last request wins; pointer events
// keep their order, since a press and its release change state.
struct Batch {
  std::optional<request::SetText> text;
  std::optional<request::Resize> resize;
  std::optional<request::Viewport> viewport;
  std::vector<request::Pointer> pointers;
  bool copy = false;
  bool select_all = false;

  void add(TextRequest&& r) {
    std::visit(
        [this](auto&& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, request::SetText>) {
            text = std::move(v);
            // A new text brings its own width and scale, and earlier clicks aimed at the old text.
            // The viewport is kept, as it may have been sent ahead of the text.
            resize.reset();
            pointers.clear();
            select_all = false;
          } else if constexpr (std::is_same_v<T, request::Resize>) {
            resize = v;
          } else if constexpr (std::is_same_v<T, request::Viewport>) {
            viewport = v;
          } else if constexpr (std::is_same_v<T, request::Pointer>) {
            // Successive moves collapse into the last, since extending a selection depends on the
            // newest focus alone: Press, Move, Move, Release becomes Press, Move, Release.
            if (v.kind == request::PointerKind::Move && !pointers.empty() &&
                pointers.back().kind == request::PointerKind::Move) {
              pointers.back() = v;
            } else {
              pointers.push_back(v);
            }
          } else if constexpr (std::is_same_v<T, request::Copy>) {
            copy = true;
          } else {
            select_all = true;
          }
        },
        std::move(r));
  }
};

struct Band {
  bool valid = false;
  float top = 0;
  float bottom = 0;
  // The first paragraph painted and where it stood: the band moves when
  // the paragraphs above it were measured meanwhile.
  std::size_t first = 0;
  float first_top = 0;
};

class Worker {
 public:
  Worker(const TextPoster& post, TextWorkerPace pace) : post_(post), pace_(pace) {}

  // The order matters: the text and viewport come first so that painting sees both, then the
  // pointer, and copying last so that it takes the selection this batch leaves behind.
  void apply(Batch& b) {
    bool repaint = false;
    if (b.text) {
      generation_ = b.text->generation;
      scale_ = b.text->scale;
      page_ = std::make_unique<TextPage>(std::move(b.text->text), std::move(b.text->style), b.text->width);
      band_.valid = false;
      // A drag begun on the previous text must not extend a selection in this one.
      button_down_ = false;
      repaint = true;
    }
    if (b.viewport) viewport_ = *b.viewport;
    if (!page_) return;
    if (b.resize) {
      page_->set_width(b.resize->width);
      scale_ = b.resize->scale;
      band_.valid = false;
      repaint = true;
    }
    if (b.viewport && leaves_band()) repaint = true;
    const auto before = page_->selection();
    for (const auto& p : b.pointers) pointer(p);
    if (b.select_all) page_->select(0, page_->text().size());
    if (page_->selection() != before) repaint = true;
    if (repaint) paint();
    if (b.copy && page_->has_selection()) send(result::Copied{generation_, page_->selected_text()});
  }

  // Measures more of the text; tells the new size now and then, and paints
  // the band again when what is above it moved.
  void measure_some() {
    if (!page_ || page_->complete()) return;
    page_->lay_out_until(Clock::now() + pace_.slice);
    const auto now = Clock::now();
    // Completion skips the interval, so the final exact size is reported without waiting.
    if (!page_->complete() && now - last_size_ < pace_.size_interval) return;
    last_size_ = now;
    // The image shows paragraphs where they stood when painted. If one estimated at 2000 now
    // starts at 2020, the band is stale; the new frame carries the size too, so no Size follows.
    if (band_.valid && page_->top_of(band_.first) != band_.first_top) {
      band_.valid = false;
      paint();
      return;
    }
    send(result::Size{generation_, page_->height(), page_->content_width(), page_->complete()});
  }

  bool measuring() const { return page_ && !page_->complete(); }

 private:
  float margin() const { return std::max(kMinMargin, viewport_.bottom - viewport_.top); }

  // Tells whether the viewport nears an edge of the band beyond which there is more page. With a
  // viewport 800 high the margin is 800 and the trigger 200: a band from 200 to 2600 lasts until
  // the top goes under 400 or the bottom over 2400. The half pixel absorbs rounding at the page's
  // end.
  bool leaves_band() {
    if (!band_.valid) return true;
    const float trigger = margin() / 4;
    const bool above = band_.top > 0 && viewport_.top < band_.top + trigger;
    const bool below = band_.bottom < page_->height() - 0.5f && viewport_.bottom > band_.bottom - trigger;
    return above || below;
  }

  void pointer(const request::Pointer& p) {
    const qsizetype at = page_->position_at(p.x, p.y);
    switch (p.kind) {
      case request::PointerKind::Press:
        button_down_ = true;
        // The press of a double click selects a word, which its release
        // keeps.
        word_ = p.clicks >= 2;
        if (word_) select_word(at);
        else if (p.shift) page_->extend_to(at);
        else page_->select(at, at);
        break;
      case request::PointerKind::Move:
        if (button_down_ && !word_) page_->extend_to(at);
        break;
      case request::PointerKind::Release:
        if (button_down_ && !word_) page_->extend_to(at);
        button_down_ = false;
        break;
    }
  }

  // Grows both ways from the position: in "ab cd", position 4 selects 3 to 5. Between two non-word
  // characters the selection is empty.
  void select_word(qsizetype at) {
    const QString& t = page_->text();
    auto in_word = [&t](qsizetype i) { return i >= 0 && i < t.size() && (t[i].isLetterOrNumber() || t[i] == u'_'); };
    qsizetype from = at, to = at;
    while (in_word(from - 1)) --from;
    while (in_word(to)) ++to;
    page_->select(from, to);
  }

  void paint() {
    const float m = margin();
    const float span = kMaxBandDevicePx / std::max(scale_, 0.25f);
    // Must precede the height and the band's bounds, which would otherwise rest on estimates that
    // shift during painting.
    page_->lay_out_down_to(viewport_.bottom + m);
    const float height = page_->height();
    // The bounds keep the band at least one pixel high and each clamp's limits in order: an empty
    // page of height 0 gives 0 to 1.
    float top = std::clamp(viewport_.top - m, 0.0f, std::max(height - 1, 0.0f));
    float bottom = std::clamp(viewport_.bottom + m, top + 1, std::max(height, top + 1));
    if (bottom - top > span) bottom = top + span;
    // Each paragraph in the band is laid out as it is painted; the size
    // sent is the one after it.
    QImage image = page_->paint(top, bottom, scale_);
    band_ = {true, top, bottom, 0, 0};
    band_.first = paragraph_from(top);
    band_.first_top = page_->top_of(band_.first);
    result::Frame f;
    f.generation = generation_;
    f.image = std::move(image);
    f.band_top = top;
    f.band_height = bottom - top;
    f.page_height = page_->height();
    f.content_width = page_->content_width();
    f.complete = page_->complete();
    f.has_selection = page_->has_selection();
    last_size_ = Clock::now();
    send(std::move(f));
  }

  // Binary search for the last paragraph starting at or above `y`; it gives 0 when there are none.
  std::size_t paragraph_from(float y) {
    std::size_t lo = 0, hi = page_->paragraph_count();
    while (hi - lo > 1) {
      const std::size_t mid = (lo + hi) / 2;
      if (page_->top_of(mid) <= y) lo = mid;
      else hi = mid;
    }
    return lo;
  }

  void send(TextResult r) const {
    if (post_) post_(std::move(r));
  }

  // Borrowed, so the caller's poster must outlive the worker.
  const TextPoster& post_;
  TextWorkerPace pace_;
  std::unique_ptr<TextPage> page_;
  std::uint64_t generation_ = 0;
  float scale_ = 1;
  request::Viewport viewport_{0, 1200};
  Band band_;
  bool button_down_ = false;
  bool word_ = false;
  Clock::time_point last_size_{};
};

}  // namespace

void run_text_page_worker(shim::Receiver<TextRequest> rx, const TextPoster& post, TextWorkerPace pace) {
  Worker w(post, pace);
  for (;;) {
    std::optional<TextRequest> first;
    if (w.measuring()) {
      // A zero wait only polls, leaving `first` empty when nothing is queued, so that measuring
      // goes on between requests.
      if (rx.recv_for(std::chrono::milliseconds(0), first) == shim::RecvStatus::Closed) break;
    } else {
      first = rx.recv();
      if (!first) break;
    }
    if (!first) {
      w.measure_some();
      continue;
    }
    Batch b;
    b.add(std::move(*first));
    while (auto more = rx.try_recv()) b.add(std::move(*more));
    w.apply(b);
  }
}

namespace {
std::atomic<int> workers_running{0};
}  // namespace

int text_page_workers_running() { return workers_running.load(); }

shim::Sender<TextRequest> start_text_page_worker(TextPoster post, std::function<void()> ended) {
  workers_running.fetch_add(1);
  auto [tx, rx] = shim::make_channel<TextRequest>();
  auto holder = std::make_shared<shim::Receiver<TextRequest>>(std::move(rx));
  if (!shim::spawn_worker_thread("text-page", kStackBytes, [holder, post = std::move(post), ended] {
        run_text_page_worker(std::move(*holder), post);
        workers_running.fetch_sub(1);
        if (ended) ended();
      })) {
    // Without a thread the count is undone and `ended` runs here, on the caller's thread, so an
    // owner waiting for it is still released.
    workers_running.fetch_sub(1);
    if (ended) ended();
    log::get("kelvaran_mailview::text")->error("impossible de démarrer le fil du texte");
  }
  return std::move(tx);
}

}  // namespace kelv::mailview::textpage
