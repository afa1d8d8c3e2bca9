// The thread a shown text is laid out and painted on. The window's thread
// sends the text, its width, the stretch on screen and the pointer; the
// thread answers with the band of the page around that stretch and, while
// it measures the rest of the text bit by bit, with the page's size as it
// becomes known. Nothing the window's thread does waits for it.
#pragma once
#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>
#include <variant>

#include "mailview/textpage/text_page.h"
#include "shim/channel.h"

namespace kelv::mailview::textpage {

namespace request {
struct SetText {
  QString text;
  TextStyle style;
  std::uint64_t generation = 0;
  float width = 100;
  float scale = 1;
};
struct Resize {
  float width = 100;
  float scale = 1;
};
struct Viewport {
  float top = 0;
  float bottom = 0;
};
enum class PointerKind : std::uint8_t { Press = 0, Move = 1, Release = 2 };
struct Pointer {
  PointerKind kind = PointerKind::Move;
  float x = 0;
  float y = 0;
  bool shift = false;
  // 2 for the press of a double click: the word under it is selected.
  int clicks = 1;
};
struct Copy {};
struct SelectAll {};
}  // namespace request

using TextRequest = std::variant<request::SetText, request::Resize, request::Viewport, request::Pointer,
                                 request::Copy, request::SelectAll>;

namespace result {
// A painted band of the page and the page's size when it was painted.
struct Frame {
  std::uint64_t generation = 0;
  QImage image;
  float band_top = 0;
  float band_height = 0;  // logical pixels
  float page_height = 0;
  float content_width = 0;
  bool complete = false;
  bool has_selection = false;
};
// The page's size, as more of the text was measured.
struct Size {
  std::uint64_t generation = 0;
  float page_height = 0;
  float content_width = 0;
  bool complete = false;
};
struct Copied {
  std::uint64_t generation = 0;
  QString text;
};
}  // namespace result

using TextResult = std::variant<result::Frame, result::Size, result::Copied>;
using TextPoster = std::function<void(TextResult)>;

// How the thread paces itself: each round of measuring between requests
// lasts `slice`, and sizes are posted at most every `size_interval` while
// measuring goes on.
struct TextWorkerPace {
  std::chrono::milliseconds slice{8};
  std::chrono::milliseconds size_interval{100};
};

// The body of the thread; returns when every sender is gone.
void run_text_page_worker(shim::Receiver<TextRequest> rx, const TextPoster& post, TextWorkerPace pace = {});

// Starts the thread and returns the sending side; the thread ends when the
// last copy of it is gone. `ended` runs on the thread once the worker and
// every text layout it held are gone, so that an owner can wait for that
// before the process takes the font machinery down.
shim::Sender<TextRequest> start_text_page_worker(TextPoster post, std::function<void()> ended = {});

// How many started workers have not yet let go of their layouts.
int text_page_workers_running();

}  // namespace kelv::mailview::textpage
