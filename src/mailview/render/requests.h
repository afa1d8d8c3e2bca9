// What the user-interface thread asks of a message's render thread, and
// what the thread posts back.
#pragma once
#include <QImage>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "mailview/page/marking.h"
#include "mailview/render/pipeline.h"

namespace kelv::mailview::render {

enum class SubjectKind : std::uint8_t { Reply = 0, Forward = 1, Neither = 2 };
enum class SignatureFold : std::uint8_t { None = 0, Shown = 1, Folded = 2 };

struct RenderOptions {
  std::string forwarded_by_label;
  std::string forwarded_message_label;
  std::string subject_label;
  std::string to_label;
  std::string cc_label;
  std::optional<std::string> signature_label;
  std::optional<std::string> sender;
  bool quotes_expanded = false;
  SubjectKind subject_kind = SubjectKind::Neither;
  SignatureFold signature_fold = SignatureFold::None;
  // The language of what the page draws of its own (1 English, 2 German,
  // any other value French): a picture's notice.
  std::uint8_t language = 0;
};

page::QuoteMarkOptions quote_mark_options(const RenderOptions& o);

namespace request {
struct Render {
  std::string html;
  // The marking options; the reader always sends them. Without them the page
  // is not marked and no StructureFlags follow its build.
  std::optional<RenderOptions> options;
  std::uint64_t generation = 0;
  float width = 100;
  float scale = 1;
};
struct Fold {
  bool quotes_shown = false;
  bool signatures_shown = false;
};
struct Resize {
  float width = 100;
  float scale = 1;
};
struct Scroll {
  float top = 0;
  float bottom = 0;
};
struct Clear {};
struct Pointer {
  float x = 0;
  float y = 0;
  PointerKind kind = PointerKind::Move;
  bool button_down = false;
  bool shift = false;
};
struct Copy {};
}  // namespace request

using MailViewRequest = std::variant<request::Render, request::Fold, request::Resize, request::Scroll,
                                     request::Clear, request::Pointer, request::Copy>;

// The kind number of the user-interface callback: 0 press, 2 release,
// anything else a move.
PointerKind pointer_kind_from(int n);

namespace result {
struct Frame {
  std::string reason;
  std::uint32_t image_width = 0;
  std::uint32_t image_height = 0;
  QImage pixels;
  std::uint64_t generation = 0;
  double layout_ms = 0;
  double paint_ms = 0;
  float window_top = 0;
  float document_height = 1;
  float page_width = 1;  // the painted width, logical pixels (at least the view's)
  float view_width = 1;  // the width the page was laid out at, logical pixels
};
struct Cursor {
  std::uint8_t shape = 0;  // 0 default, 1 pointing hand, 2 text
};
struct OpenLink {
  std::string url;
  std::string text;  // what the clicked anchor shows
};
struct CopyText {
  std::string text;
};
struct Panicked {
  std::string message;
  std::uint64_t generation = 0;
};
// The page took longer than its budget and was given up; the reader shows
// the message as text instead.
struct RenderAbandoned {
  std::uint64_t generation = 0;
};
struct StructureFlags {
  std::uint64_t generation = 0;
  bool has_quotes = false;
  bool has_signatures = false;
};
}  // namespace result

using MailViewEventKind = std::variant<result::Frame, result::Cursor, result::OpenLink, result::CopyText,
                                       result::Panicked, result::StructureFlags, result::RenderAbandoned>;
struct MailViewEvent {
  std::uint64_t view_id = 0;
  MailViewEventKind kind;
};

// Hands a result to the user-interface thread; an empty function drops
// every result (no window yet or any more).
using ResultPoster = std::function<void(MailViewEvent)>;

}  // namespace kelv::mailview::render
