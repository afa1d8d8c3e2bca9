// The layout engine's host for a mail page: fonts and text measured and
// drawn with QPainter, images answered by the page's resource provider,
// links queued for the worker. It loads nothing else: style sheets, link
// elements and the base URL a page names are ignored; relative references
// resolve against the document's own base address.
#pragma once
#include <litehtml.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "mailview/render/engine_elements.h"
#include "mailview/render/resources.h"
#include "mailview/render/selection.h"

namespace kelv::mailview::render {

// A link the user activated: its address and the text its anchor shows.
struct ActivatedLink {
  std::string url;
  std::string text;
};

// Links the user activated, emptied by the render worker.
struct LinkQueue {
  std::mutex mutex;
  std::vector<ActivatedLink> urls;
  std::vector<ActivatedLink> take() {
    std::lock_guard lock(mutex);
    return std::exchange(urls, {});
  }
};

// The page's navigation handler: queues an activated link (and the text its
// anchor shows) for the render worker, which posts it.
inline void queue_link_navigation(LinkQueue& queue, std::string url, std::string text = {}) {
  std::lock_guard lock(queue.mutex);
  queue.urls.push_back({std::move(url), std::move(text)});
}

// The address relative references of a message resolve against.
inline constexpr std::string_view kDocumentBaseUrl = "kelv://localhost";

// A reference of the page, leading white space dropped: taken as it stands
// when it names its scheme, else resolved against the document's base
// address (a relative, root-relative or protocol-relative reference thus
// names nothing the page can load or open).
std::string resolve_reference(std::string_view ref);

// Physical pixels for a logical size at a scale: the product rounded up;
// below 0 or NaN gives 0, beyond the 32-bit range its largest value.
std::uint32_t physical_pixels(float logical, float scale);

enum class ColorScheme : std::uint8_t { Light, Dark };

// The view the page is laid out for, as the engine is told it whenever the
// view's size changes: its size in physical pixels, the device scale, no
// zoom and the light colour scheme (dark pages get their own styles before
// they reach the engine).
struct Viewport {
  std::uint32_t physical_width = 0;
  std::uint32_t physical_height = 0;
  float scale = 1;
  float zoom = 1;
  ColorScheme color_scheme = ColorScheme::Light;
  bool operator==(const Viewport&) const = default;
};

// The build's viewport: `width` logical pixels wide, 600 high, at `scale`.
Viewport view_viewport(float width, float scale);

// Thrown from the host's callbacks once the layout passed its time budget;
// it unwinds out of the engine and the page is dropped.
struct RenderBudgetExceeded {};

// What the engine's `hdc` stands for while drawing: a painter (or none when
// only the text runs are wanted) and the list collecting text runs.
struct DrawTarget {
  QPainter* painter = nullptr;
  std::vector<TextRun>* runs = nullptr;
};

class MailContainer final : public litehtml::document_container {
 public:
  MailContainer(std::shared_ptr<ResourceProvider> resources, std::shared_ptr<LinkQueue> links);

  // The media queries and the client area see the viewport in logical
  // pixels, the unit the page is laid out in.
  void set_viewport(const Viewport& viewport);
  const Viewport& viewport() const { return viewport_; }
  // The engine's callbacks throw RenderBudgetExceeded once the rendering
  // thread has used `budget` more processor time.
  void set_budget(std::chrono::milliseconds budget);
  void clear_deadline() { deadline_.reset(); }
  const std::string& cursor() const { return cursor_; }

  litehtml::uint_ptr create_font(const litehtml::tchar_t* face, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr font) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override { return 16; }
  const litehtml::tchar_t* get_default_font_name() const override { return "sans-serif"; }
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t*) override {}
  void set_base_url(const litehtml::tchar_t*) override {}
  void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override {}
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
  void set_cursor(const litehtml::tchar_t* cursor) override { cursor_ = cursor ? cursor : ""; }
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring&, litehtml::tstring&) override { text.clear(); }
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& radius, bool valid_x,
                bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  // The engine's elements, remembering the inherited properties they were
  // asked for (see engine_elements.h). The engine's parse of a page of
  // elements without text calls nothing else: the deadline is read here too.
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag, const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override {
    // No deadline here: the engine makes its elements while it holds the
    // HTML parser's tree, which it frees only once they are all made, so an
    // exception from this call would leak that tree. The styling that
    // follows reads the deadline.
    return create_memo_element(tag, attributes, doc, memo_);
  }
  // The elements of the pages built from now on whose content is left
  // unstyled until they are restyled (see StyleMemo::defer_content).
  void defer_content_of(std::function<bool(std::string_view, const litehtml::string_map&)> test) {
    memo_->defer_content = std::move(test);
  }
  // Called before the engine builds a new page on this container.
  void begin_page() {
    memo_->begin_page();
    width_carry_ = 0;
  }
  // A block's texts are measured from here on: what the widths before
  // lacked is not carried into them (see text_width), so that the block
  // measures the same whether it is styled with the page or alone.
  void restart_width_carry() { width_carry_ = 0; }
  // Whether the pages built from now on remember inherited properties (on
  // unless turned off, to compare with the engine's own elements).
  void remember_inherited_styles(bool on) { memo_->enabled = on; }
  // Whether the pages built from now on are laid out with what a browser
  // adds to the engine's layout (on unless turned off, to compare styles
  // with the engine's own elements).
  void lay_out_as_browser(bool on) { memo_->browser_layout = on; }
  // Whether the pages built from now on are laid out as a browser lays out
  // a page in quirks or limited-quirks mode (see StyleMemo::quirks).
  void lay_out_in_quirks_mode(bool on) { memo_->quirks = on; }
  // Splits a text into words and spaces as the engine does, without its
  // round trip through wide characters; a run without spaces that holds
  // characters from U+3000 on is cut where a browser may break a line.
  void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                  const std::function<void(const litehtml::tchar_t*)>& on_space) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;
  // The width of a text in a font of this host, unrounded (the engine is
  // told whole pixels); 0 for a text of more than a word's piece.
  static double exact_text_width(litehtml::uint_ptr font, std::string_view text);
  // Drops the fonts of this thread's cache that no page holds.
  static void drop_unused_fonts();
  // A face's advances as its tables give them, in design units (see
  // Font::design).
  struct DesignAdvances {
    bool read = false;
    QRawFont raw;
    QByteArray hmtx;
    int units_per_em = 0;
    int long_metrics = 0;  // the glyphs with an advance of their own
  };

 private:
  struct Font {
    QFont font;
    std::size_t pages = 0;  // documents holding the font
    QFontMetricsF metrics{QFont()};
    double ascent = 0;  // scaled
    // A fractional size over the font's whole one (see create_font); the
    // metrics are the whole size's.
    double scale = 1;
    // Words repeat through a page; their widths are kept per font, looked
    // up without copying the word.
    struct WordHash {
      using is_transparent = void;
      std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_map<std::string, double, WordHash, std::equal_to<>> exact_widths;
    // The words drawn, shaped once: their glyphs and the ascent of the line
    // they were laid on. Painting repeats the same words window after window.
    struct Shaped {
      QList<QGlyphRun> runs;
      double ascent = 0;
    };
    std::unordered_map<std::string, Shaped, WordHash, std::equal_to<>> glyphs;
    std::unordered_map<std::string, Shaped, WordHash, std::equal_to<>> glyphs_rtl;
    // The font that draws a character asked for as an emoji (followed by
    // U+FE0F): the colour emoji face first, then the font's own. The text
    // engine draws such a heart or star from the first face that has the
    // character, as text, where a browser draws it in colour. Made on the
    // first such word.
    std::optional<QFont> emoji;
    std::optional<QFontMetricsF> emoji_metrics;
    // The face's own advances, in its design units: the text engine gives
    // each glyph its advance cut down to 1/64 of a pixel, which a line of
    // a hundred glyphs adds up to a pixel short of a browser's (which adds
    // up the advances whole). Read on the first word measured.
    DesignAdvances design;
    DesignAdvances emoji_design;
  };
  // The fonts of the pages laid out on one thread, kept from page to page
  // with the word widths they measured: mails repeat faces, sizes and most
  // words. Fonts no page holds are dropped when the cache is full.
  struct FontCache {
    std::unordered_map<std::string, std::unique_ptr<Font>> fonts;
  };
  static std::shared_ptr<FontCache> thread_font_cache();
  static double advance_shortfall(Font& f, const QString& s);
  // The font `text` is measured and drawn with in `f`: its emoji font when
  // it asks for an emoji presentation.
  static const QFont& font_for(Font& f, std::string_view text);
  static double emoji_width(Font& f, const QString& s);
  void check_deadline() const;
  static Font* font_of(litehtml::uint_ptr f) { return reinterpret_cast<Font*>(f); }
  static std::string resolve_image_url(const litehtml::tchar_t* src);

  std::shared_ptr<ResourceProvider> resources_;
  std::shared_ptr<LinkQueue> links_;
  std::shared_ptr<FontCache> fonts_;
  std::string cursor_;
  Viewport viewport_ = view_viewport(0, 1);
  int view_width_ = 0;
  int view_height_ = 600;
  std::optional<std::chrono::nanoseconds> deadline_;  // of the thread's processor time
  mutable std::uint32_t deadline_calls_ = 0;
  std::vector<litehtml::position> clips_;
  // What the whole-pixel widths told the engine so far lack of the texts'
  // own (see text_width).
  double width_carry_ = 0;
  std::shared_ptr<StyleMemo> memo_ = std::make_shared<StyleMemo>();
};

}  // namespace kelv::mailview::render
