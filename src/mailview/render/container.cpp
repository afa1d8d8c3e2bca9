#include "mailview/render/container.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QTextLayout>
#include <QStringList>
#include <QUrl>

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "base/text/header_text.h"
#include "mailview/page/sanitize.h"
#include "mailview/render/browser_layout.h"
#include "mailview/render/watchdog.h"

namespace kelv::mailview::render {
namespace {

QColor to_qcolor(const litehtml::web_color& c) { return QColor(c.red, c.green, c.blue, c.alpha); }

QPainter* painter_of(litehtml::uint_ptr hdc) {
  auto* t = reinterpret_cast<DrawTarget*>(hdc);
  return t ? t->painter : nullptr;
}

QStringList families_of(const char* face) {
  QStringList out;
  for (QString f : QString::fromUtf8(face ? face : "").split(',', Qt::SkipEmptyParts)) {
    f = f.trimmed();
    if (f.size() >= 2 && (f.front() == '"' || f.front() == '\'') && f.back() == f.front()) f = f.mid(1, f.size() - 2);
    const QString lower = f.toLower();
    if (lower == "system-ui" || lower == "-apple-system" || lower == "blinkmacsystemfont") f = "sans-serif";
    if (!f.isEmpty()) out << f;
  }
  if (out.isEmpty()) out << "sans-serif";
  return out;
}

}  // namespace

MailContainer::MailContainer(std::shared_ptr<ResourceProvider> resources, std::shared_ptr<LinkQueue> links)
    : resources_(std::move(resources)), links_(std::move(links)), fonts_(thread_font_cache()) {
  // The pages' elements go before their container.
  memo_->check_budget = [this] { check_deadline(); };
}

void MailContainer::set_budget(std::chrono::milliseconds budget) { deadline_ = thread_cpu_time() + budget; }

void MailContainer::check_deadline() const {
  // A batch the watchdog gave up stops at the next callback: the engine
  // would otherwise go on laying out and painting a page no one waits for.
  if (batch_given_up()) throw RenderBudgetExceeded{};
  // Reading the thread's processor time is a system call: the callbacks
  // come by the thousand, so only one in 64 reads it (the watchdog bounds
  // the rest from outside).
  if (!deadline_ || (++deadline_calls_ & 63u) != 0) return;
  if (thread_cpu_time() > *deadline_) throw RenderBudgetExceeded{};
}

litehtml::uint_ptr MailContainer::create_font(const litehtml::tchar_t* face, int size, int weight,
                                              litehtml::font_style italic, unsigned int decoration,
                                              litehtml::font_metrics* fm) {
  check_deadline();
  const int pixel_size = std::clamp(size, 1, 2000);
  const int font_weight = std::clamp(weight, 1, 1000);
  const bool is_italic = italic == litehtml::fontStyleItalic;
  constexpr unsigned kDecorations =
      litehtml::font_decoration_underline | litehtml::font_decoration_linethrough | litehtml::font_decoration_overline;
  std::string key = std::to_string(pixel_size) + ' ' + std::to_string(font_weight) + ' ' + (is_italic ? 'i' : 'n') +
                    ' ' + std::to_string(decoration & kDecorations) + ' ' + (face ? face : "");
  auto& kept = fonts_->fonts;
  auto it = kept.find(key);
  if (it == kept.end()) {
    constexpr std::size_t kKeptFonts = 24;
    if (kept.size() >= kKeptFonts) std::erase_if(kept, [](const auto& e) { return e.second->pages == 0; });
    auto f = std::make_unique<Font>();
    const SpacedFace spaced = read_spaced_face(face ? face : "", pixel_size);
    f->font.setFamilies(families_of(spaced.family.c_str()));
    if (spaced.spacing_px != 0)
      f->font.setLetterSpacing(QFont::AbsoluteSpacing,
                               spaced.spacing_px * (spaced.pixel_size > 0 ? pixel_size / spaced.pixel_size : 1.0));
    f->font.setPixelSize(pixel_size);
    // Qt makes fonts of whole pixels: a size with its fraction (18.72
    // pixels) is the whole size scaled, measured and drawn so. Advances
    // not fitted to the grid grow with the size, so the scaled widths are
    // the browser's.
    if (spaced.pixel_size > 0) f->scale = spaced.pixel_size / pixel_size;
    f->font.setWeight(static_cast<QFont::Weight>(font_weight));
    f->font.setItalic(is_italic);
    f->font.setUnderline((decoration & litehtml::font_decoration_underline) != 0);
    f->font.setStrikeOut((decoration & litehtml::font_decoration_linethrough) != 0);
    f->font.setOverline((decoration & litehtml::font_decoration_overline) != 0);
    // Glyphs fitted to the pixel grid vertically only, their advances left
    // as the font designs them: a browser measures and places text so, and
    // a line of text measured with advances rounded to whole pixels grew
    // wider than the browser's line, so centred and right-aligned text stood
    // elsewhere.
    f->font.setHintingPreference(QFont::PreferVerticalHinting);
    f->metrics = QFontMetricsF(f->font);
    f->ascent = f->metrics.ascent() * f->scale;
    it = kept.emplace(std::move(key), std::move(f)).first;
  }
  Font& f = *it->second;
  ++f.pages;
  if (fm) {
    const QFontMetricsF& m = f.metrics;
    // Each rounded to the nearest pixel, the line gap added, as browsers
    // make the normal line height of a font: rounded up, a line of 14 px
    // text stood a pixel taller than a browser's, a page of them ever lower.
    fm->ascent = static_cast<int>(std::lround(m.ascent() * f.scale));
    fm->descent = static_cast<int>(std::lround(m.descent() * f.scale));
    fm->height = fm->ascent + fm->descent + static_cast<int>(std::lround(std::max(0.0, m.leading() * f.scale)));
    fm->x_height = static_cast<int>(std::round(m.xHeight() * f.scale));
    fm->draw_spaces = true;
  }
  return reinterpret_cast<litehtml::uint_ptr>(&f);
}

void MailContainer::delete_font(litehtml::uint_ptr font) {
  for (auto& [key, f] : fonts_->fonts) {
    if (reinterpret_cast<litehtml::uint_ptr>(f.get()) == font) {
      if (f->pages > 0) --f->pages;
      return;
    }
  }
}

std::shared_ptr<MailContainer::FontCache> MailContainer::thread_font_cache() {
  // Each container holds the cache too, so it outlives the pages of a
  // thread that ends before them.
  thread_local const std::shared_ptr<FontCache> cache = std::make_shared<FontCache>();
  return cache;
}

void MailContainer::drop_unused_fonts() {
  std::erase_if(thread_font_cache()->fonts, [](const auto& e) { return e.second->pages == 0; });
}

namespace {

// A word longer than this is measured and drawn a piece at a time: the text
// engine shapes a string whole, at a few hundred bytes per character, and a
// megabyte without a space would take the better part of a gigabyte.
constexpr std::size_t kWordPiece = 1024;

// Calls `each` with the pieces of `text` of at most kWordPiece bytes, cut
// between UTF-8 sequences.
template <typename F>
void for_each_piece(std::string_view text, F&& each) {
  while (!text.empty()) {
    std::size_t n = std::min(text.size(), kWordPiece);
    while (n < text.size() && n > 1 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    if (!each(text.substr(0, n))) return;
    text.remove_prefix(n);
  }
}

}  // namespace

int MailContainer::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr font) {
  check_deadline();
  Font* f = font_of(font);
  if (!f || !text) return 0;
  const std::string_view key(text);
  if (key.size() > kWordPiece) {
    double w = 0;
    for_each_piece(key, [&](std::string_view piece) {
      w += f->metrics.horizontalAdvance(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()))) * f->scale;
      return true;
    });
    return static_cast<int>(std::ceil(std::min(w, 1.0e9)));
  }
  // The engine adds up whole pixels where a browser adds up the texts' own
  // widths: rounded one by one, the spaces of a line (4.45 pixels at 14
  // pixels, told 4) added up to a line several pixels shorter than the
  // browser's, which then held a word more. Each width is rounded with what
  // the ones before lacked carried over, so that the widths of the words of
  // a line, measured one after the other, add up to their exact sum within
  // half a pixel.
  const double exact = exact_text_width(font, key);
  const int w = static_cast<int>(std::floor(exact + width_carry_ + 0.5));
  width_carry_ = std::clamp(width_carry_ + exact - w, -0.5, 0.5);
  return std::max(w, 0);
}

namespace {

// The face's advances read from its tables (see Font::DesignAdvances).
void read_design(MailContainer::DesignAdvances& d, const QFont& font) {
  if (d.read) return;
  d.read = true;
  d.raw = QRawFont::fromFont(font);
  if (!d.raw.isValid()) return;
  const QByteArray head = d.raw.fontTable("head"), hhea = d.raw.fontTable("hhea");
  d.hmtx = d.raw.fontTable("hmtx");
  auto u16 = [](const QByteArray& table, int at) {
    return at + 2 <= table.size() ? (static_cast<unsigned char>(table[at]) << 8) | static_cast<unsigned char>(table[at + 1])
                                  : 0;
  };
  d.units_per_em = u16(head, 18);
  d.long_metrics = std::min(u16(hhea, 34), static_cast<int>(d.hmtx.size() / 4));
}

// A glyph's advance in design units at the face's size.
double design_advance(const MailContainer::DesignAdvances& d, quint32 glyph) {
  const int at = 4 * std::min(static_cast<int>(glyph), d.long_metrics - 1);
  const int units = (static_cast<unsigned char>(d.hmtx[at]) << 8) | static_cast<unsigned char>(d.hmtx[at + 1]);
  return units * d.raw.pixelSize() / d.units_per_em;
}

}  // namespace

// What the text engine's advances of `s` in `f` lack of the face's own
// (see Font::DesignAdvances), in the whole size's pixels: for each glyph
// of the face's character map, its advance in design units at the size,
// less the advance the engine gives it. Glyphs the face lacks come from
// another face, whose advances are taken as the engine gives them.
double MailContainer::advance_shortfall(Font& f, const QString& s) {
  DesignAdvances& d = f.design;
  read_design(d, f.font);
  if (d.units_per_em < 16 || d.long_metrics <= 0) return 0;
  const QList<quint32> glyphs = d.raw.glyphIndexesForString(s);
  const QList<QPointF> given = d.raw.advancesForGlyphIndexes(glyphs, QRawFont::SeparateAdvances);
  if (given.size() != glyphs.size()) return 0;
  double lack = 0;
  for (qsizetype i = 0; i < glyphs.size(); ++i) {
    if (glyphs[i] == 0) continue;
    // Only a cut below the 1/64: a face hinted to whole pixels keeps them.
    if (const double cut = design_advance(d, glyphs[i]) - given[i].x(); cut > 0 && cut < 1.0 / 64) lack += cut;
  }
  return lack;
}

// The width of a word asked for as emoji: the colour face's glyphs at their
// design advances (the text engine scales the face's pictures to a width
// of its own, three pixels short of a browser's at 16 pixels), the other
// characters as the text engine measures them in the font.
double MailContainer::emoji_width(Font& f, const QString& s) {
  if (!f.emoji || !f.emoji_metrics) return f.metrics.horizontalAdvance(s);
  DesignAdvances& d = f.emoji_design;
  read_design(d, *f.emoji);
  const double whole = f.emoji_metrics->horizontalAdvance(s);
  if (d.units_per_em < 16 || d.long_metrics <= 0) return whole;
  const QList<quint32> glyphs = d.raw.glyphIndexesForString(s);
  double w = 0;
  QString rest;
  qsizetype i = 0;
  for (qsizetype k = 0; k < s.size(); ++k) {
    const bool pair = s[k].isHighSurrogate() && k + 1 < s.size() && s[k + 1].isLowSurrogate();
    const QString ch = s.mid(k, pair ? 2 : 1);
    const quint32 g = i < glyphs.size() ? glyphs[i] : 0;
    ++i;
    if (pair) ++k;
    if (ch == QStringLiteral("\uFE0F")) continue;
    if (g != 0 && ch.size() == 2) w += design_advance(d, g);
    else if (g != 0 && ch[0].unicode() >= 0x2000) w += design_advance(d, g);
    else rest += ch;
  }
  return w + (rest.isEmpty() ? 0 : f.metrics.horizontalAdvance(rest));
}

namespace {

// The variation selector that asks for the emoji presentation of the
// character before it (U+FE0F), in UTF-8.
constexpr std::string_view kEmojiPresentation = "\xEF\xB8\x8F";

}  // namespace

const QFont& MailContainer::font_for(Font& f, std::string_view text) {
  if (text.find(kEmojiPresentation) == std::string_view::npos) return f.font;
  if (!f.emoji) {
    QFont emoji = f.font;
    QStringList families = f.font.families();
    families.prepend(QStringLiteral("Noto Color Emoji"));
    emoji.setFamilies(families);
    f.emoji = emoji;
    f.emoji_metrics.emplace(emoji);
  }
  return *f.emoji;
}

double MailContainer::exact_text_width(litehtml::uint_ptr font, std::string_view text) {
  Font* f = font_of(font);
  if (!f || text.size() > kWordPiece) return 0;
  if (auto it = f->exact_widths.find(text); it != f->exact_widths.end()) return it->second;
  constexpr std::size_t kMaxKept = 20000;
  const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  const bool emoji = &font_for(*f, text) != &f->font;
  const double w =
      (emoji ? emoji_width(*f, s) : f->metrics.horizontalAdvance(s) + advance_shortfall(*f, s)) *
      f->scale;
  if (f->exact_widths.size() >= kMaxKept) f->exact_widths.clear();
  f->exact_widths.emplace(std::string(text), w);
  return w;
}

void MailContainer::draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr font,
                              litehtml::web_color color, const litehtml::position& pos) {
  check_deadline();
  auto* target = reinterpret_cast<DrawTarget*>(hdc);
  Font* f = font_of(font);
  if (!target || !f || !text) return;
  const QString s = QString::fromUtf8(text);
  if (target->runs) target->runs->push_back({s, QRectF(pos.x, pos.y, pos.width, pos.height), f->font});
  QPainter* p = target->painter;
  if (!p) return;
  p->setPen(to_qcolor(color));
  // A font of a fractional size is its whole size drawn scaled, from the
  // box's corner: below, places are in the whole size's pixels.
  double x0 = pos.x, y0 = pos.y, ascent = f->ascent;
  struct Scaled {
    QPainter* p = nullptr;
    ~Scaled() {
      if (p) p->restore();
    }
  } scaled;
  if (f->scale != 1) {
    p->save();
    scaled.p = p;
    p->translate(pos.x, pos.y);
    p->scale(f->scale, f->scale);
    x0 = y0 = 0;
    ascent = f->metrics.ascent();
  }
  // Lines through or under the text are drawn by the painter's own text
  // path, which places them as it always did.
  if (std::strlen(text) > kWordPiece) {
    // Only the pieces in the painter's window are drawn.
    const QRectF window = p->worldTransform().inverted().mapRect(QRectF(p->viewport()));
    p->setFont(f->font);
    double x = x0;
    for_each_piece(text, [&](std::string_view piece) {
      const QString ps = QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size()));
      const double w = f->metrics.horizontalAdvance(ps);
      if (x + w >= window.left()) p->drawText(QPointF(x, y0 + ascent), ps);
      x += w;
      return x <= window.right();
    });
    return;
  }
  if (f->font.underline() || f->font.overline() || f->font.strikeOut()) {
    p->setFont(f->font);
    p->drawText(QPointF(x0, y0 + ascent), s);
    return;
  }
  {
    constexpr std::size_t kMaxKeptGlyphs = 4096;
    // A word is shaped in the direction of its block: the neutral
    // characters at its ends (a full stop after a right-to-left word) go
    // where the block's direction puts them. The words of each direction
    // are kept apart.
    const bool rtl = DrawDirection::current_right_to_left();
    auto& glyphs = rtl ? f->glyphs_rtl : f->glyphs;
    auto it = glyphs.find(std::string_view(text));
    if (it == glyphs.end()) {
      if (glyphs.size() >= kMaxKeptGlyphs) glyphs.clear();
      QTextLayout layout(s, font_for(*f, text));
      QTextOption option;
      option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
      layout.setTextOption(option);
      layout.beginLayout();
      QTextLine line = layout.createLine();
      layout.endLayout();
      it = glyphs.emplace(std::string(text), Font::Shaped{layout.glyphRuns(), line.isValid() ? line.ascent() : 0})
               .first;
    }
    // The runs stand on their line's baseline; the text's baseline is at
    // the font's ascent below the box's top.
    const QPointF origin(x0, y0 + ascent - it->second.ascent);
    for (const QGlyphRun& run : it->second.runs) p->drawGlyphRun(origin, run);
  }
}

int MailContainer::pt_to_px(int pt) const { return static_cast<int>(std::round(pt * 96.0 / 72.0)); }

void MailContainer::draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) {
  QPainter* p = painter_of(hdc);
  if (!p) return;
  const QRectF r(marker.pos.x, marker.pos.y, marker.pos.width, marker.pos.height);
  if (!marker.image.empty()) {
    if (const QImage* img = resources_->image(marker.image)) {
      p->drawImage(r, *img);
      return;
    }
  }
  const QColor c = to_qcolor(marker.color);
  p->save();
  p->setRenderHint(QPainter::Antialiasing, true);
  switch (marker.marker_type) {
    case litehtml::list_style_type_circle:
      p->setPen(QPen(c, 1));
      p->setBrush(Qt::NoBrush);
      p->drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
      break;
    case litehtml::list_style_type_disc:
      p->setPen(Qt::NoPen);
      p->setBrush(c);
      p->drawEllipse(r);
      break;
    case litehtml::list_style_type_square:
      p->fillRect(r, c);
      break;
    default:
      break;  // numbered markers are drawn by the engine as text
  }
  p->restore();
}

namespace {

// Whether the reference names its scheme ("https:", "cid:", "data:"): it is
// then taken as it stands, byte for byte, as the resource provider knows it.
bool has_scheme(std::string_view ref) {
  if (ref.empty() || !std::isalpha(static_cast<unsigned char>(ref.front()))) return false;
  for (char c : ref) {
    if (c == ':') return true;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::string resolve_reference(std::string_view ref) {
  std::string url(ref);
  while (!url.empty() && (url.front() == ' ' || url.front() == '\t' || url.front() == '\n' || url.front() == '\r')) {
    url.erase(url.begin());
  }
  if (url.empty() || has_scheme(url)) return url;
  const QUrl base(QString::fromLatin1(kDocumentBaseUrl.data(), static_cast<qsizetype>(kDocumentBaseUrl.size())));
  return base.resolved(QUrl(QString::fromStdString(url))).toString(QUrl::FullyEncoded).toStdString();
}

std::string MailContainer::resolve_image_url(const litehtml::tchar_t* src) {
  return resolve_reference(src ? src : "");
}

void MailContainer::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t*, bool) {
  check_deadline();
  const std::string url = resolve_image_url(src);
  if (!url.empty()) resources_->fetch(url);
}

void MailContainer::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t*, litehtml::size& sz) {
  check_deadline();
  const QImage* img = resources_->image(resolve_image_url(src));
  sz.width = img ? img->width() : 0;
  sz.height = img ? img->height() : 0;
}

void MailContainer::draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) {
  check_deadline();
  QPainter* p = painter_of(hdc);
  if (!p) return;
  const QRectF clip(bg.clip_box.x, bg.clip_box.y, bg.clip_box.width, bg.clip_box.height);
  p->save();
  p->setClipRect(clip, Qt::IntersectClip);
  if (bg.color.alpha > 0) {
    const auto& rad = bg.border_radius;
    if (rad.top_left_x > 0 || rad.top_right_x > 0 || rad.bottom_left_x > 0 || rad.bottom_right_x > 0) {
      QPainterPath path;
      const double radius = std::max({rad.top_left_x, rad.top_right_x, rad.bottom_left_x, rad.bottom_right_x});
      const QRectF border(bg.border_box.x, bg.border_box.y, bg.border_box.width, bg.border_box.height);
      path.addRoundedRect(border, radius, radius);
      p->setRenderHint(QPainter::Antialiasing, true);
      p->fillPath(path, to_qcolor(bg.color));
    } else {
      p->fillRect(clip, to_qcolor(bg.color));
    }
  }
  if (!bg.image.empty()) {
    if (const QImage* img = resources_->image(bg.image); img && bg.image_size.width > 0 && bg.image_size.height > 0) {
      const QSizeF size(bg.image_size.width, bg.image_size.height);
      const QPointF origin(bg.position_x, bg.position_y);
      const QImage scaled = (size.toSize() == img->size())
                                ? *img
                                : img->scaled(size.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      switch (bg.repeat) {
        case litehtml::background_repeat_no_repeat:
          p->drawImage(origin, scaled);
          break;
        case litehtml::background_repeat_repeat_x:
          p->drawTiledPixmap(QRectF(clip.left(), origin.y(), clip.width(), size.height()), QPixmap::fromImage(scaled),
                             QPointF(std::fmod(clip.left() - origin.x(), size.width()), 0));
          break;
        case litehtml::background_repeat_repeat_y:
          p->drawTiledPixmap(QRectF(origin.x(), clip.top(), size.width(), clip.height()), QPixmap::fromImage(scaled),
                             QPointF(0, std::fmod(clip.top() - origin.y(), size.height())));
          break;
        default:
          p->drawTiledPixmap(clip, QPixmap::fromImage(scaled),
                             QPointF(std::fmod(clip.left() - origin.x(), size.width()),
                                     std::fmod(clip.top() - origin.y(), size.height())));
          break;
      }
    }
  }
  p->restore();
}

void MailContainer::draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& pos,
                                 bool) {
  check_deadline();
  QPainter* p = painter_of(hdc);
  if (!p) return;
  auto visible = [](const litehtml::border& side) {
    return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden;
  };
  const double x = pos.x, y = pos.y, w = pos.width, h = pos.height;
  // Solid sides are filled; dashed and dotted ones are stroked along the
  // middle of the side with the side's width.
  auto side = [&](const litehtml::border& s, QRectF band, QPointF from, QPointF to) {
    if (!visible(s)) return;
    if (s.style != litehtml::border_style_dashed && s.style != litehtml::border_style_dotted) {
      p->fillRect(band, to_qcolor(s.color));
      return;
    }
    QPen pen(to_qcolor(s.color), s.width);
    pen.setCapStyle(s.style == litehtml::border_style_dotted ? Qt::RoundCap : Qt::FlatCap);
    if (s.style == litehtml::border_style_dotted) pen.setDashPattern({0.01, 2.0});
    else pen.setDashPattern({3.0, 3.0});
    p->save();
    p->setRenderHint(QPainter::Antialiasing, s.style == litehtml::border_style_dotted);
    p->setPen(pen);
    p->drawLine(from, to);
    p->restore();
  };
  const double t = b.top.width, bo = b.bottom.width, l = b.left.width, r = b.right.width;
  side(b.top, QRectF(x, y, w, t), QPointF(x, y + t / 2), QPointF(x + w, y + t / 2));
  side(b.bottom, QRectF(x, y + h - bo, w, bo), QPointF(x, y + h - bo / 2), QPointF(x + w, y + h - bo / 2));
  side(b.left, QRectF(x, y, l, h), QPointF(x + l / 2, y), QPointF(x + l / 2, y + h));
  side(b.right, QRectF(x + w - r, y, r, h), QPointF(x + w - r / 2, y), QPointF(x + w - r / 2, y + h));
}

void MailContainer::on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) {
  if (!url || !*url) return;
  // The anchor's own text: a link is judged by what it shows, not by the
  // other anchors of the page that lead to the same place.
  litehtml::tstring text;
  if (el) el->get_text(text);
  // The sanitiser's mark of a disabled link is the program's own, not a
  // reference of the message: it reaches the reader as it was written.
  std::string target = std::string_view(url) == page::kDisabledLink ? std::string(url) : resolve_reference(url);
  queue_link_navigation(*links_, std::move(target), std::move(text));
}

void MailContainer::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  QString s = QString::fromUtf8(text.c_str());
  switch (tt) {
    case litehtml::text_transform_uppercase:
      s = s.toUpper();
      break;
    case litehtml::text_transform_lowercase:
      s = s.toLower();
      break;
    case litehtml::text_transform_capitalize:
      if (!s.isEmpty()) s[0] = s[0].toUpper();
      break;
    default:
      return;
  }
  text = s.toStdString();
}

void MailContainer::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) {
  clips_.push_back(pos);
}

void MailContainer::del_clip() {
  if (!clips_.empty()) clips_.pop_back();
}

std::uint32_t physical_pixels(float logical, float scale) {
  const double v = std::ceil(static_cast<double>(logical) * static_cast<double>(scale));
  if (!(v > 0)) return 0;  // NaN included
  if (v > 4294967040.0) return 4294967295u;
  return static_cast<std::uint32_t>(v);
}

Viewport view_viewport(float width, float scale) {
  return Viewport{physical_pixels(width, scale), physical_pixels(600, scale), scale, 1, ColorScheme::Light};
}

namespace {

// Physical pixels back to logical ones, rounded up; a scale that is not a
// positive number counts as 1.
int logical_of(std::uint32_t physical, float scale) {
  const double s = scale > 0 && std::isfinite(scale) ? static_cast<double>(scale) : 1.0;
  return static_cast<int>(std::min(std::ceil(static_cast<double>(physical) / s), 1.0e6));
}

}  // namespace

void MailContainer::set_viewport(const Viewport& viewport) {
  viewport_ = viewport;
  view_width_ = logical_of(viewport.physical_width, viewport.scale);
  view_height_ = logical_of(viewport.physical_height, viewport.scale);
}

void MailContainer::get_client_rect(litehtml::position& client) const {
  client = litehtml::position(0, 0, view_width_, view_height_);
}

// The engine's own split turns the whole text into wide characters and each
// word back into UTF-8. The text comes from its parser, valid UTF-8, and the
// places where it splits are ASCII spaces and the unified CJK ideographs
// (one word each): the words are cut out of the text as they stand.
namespace {

// Whether a run of text without spaces holds characters from U+3000 on
// (CJK punctuation, kana, ideographs, Hangul, full-width forms, emoji),
// between which lines may break without a space.
bool breaks_without_spaces(std::string_view run) {
  for (char ch : run) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0xE3 && (c & 0xC0) != 0x80) return true;
  }
  return false;
}

// The thread's line breaker (opening one reads ICU's rules: once per thread).
UBreakIterator* line_breaker() {
  struct Held {
    UBreakIterator* it = nullptr;
    Held() {
      UErrorCode status = U_ZERO_ERROR;
      it = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
      if (U_FAILURE(status)) it = nullptr;
    }
    ~Held() {
      if (it) ubrk_close(it);
    }
  };
  thread_local Held held;
  return held.it;
}

// Calls `each` with the pieces of `run` between its line break
// opportunities, as a browser finds them (UAX #14): between ideographs and
// kana, never before a closing mark such as 。 or ！ nor after an opening
// one, so that such a mark does not begin a line. The whole run when the
// breaker cannot be had.
template <typename F>
void for_each_break(std::string_view run, F&& each) {
  UBreakIterator* it = line_breaker();
  UErrorCode status = U_ZERO_ERROR;
  UText* text = it ? utext_openUTF8(nullptr, run.data(), static_cast<int64_t>(run.size()), &status) : nullptr;
  if (!text || U_FAILURE(status)) {
    if (text) utext_close(text);
    each(run);
    return;
  }
  ubrk_setUText(it, text, &status);
  std::size_t start = 0;
  if (U_SUCCESS(status)) {
    for (int32_t end = ubrk_following(it, 0); end != UBRK_DONE; end = ubrk_next(it)) {
      const auto e = std::min(static_cast<std::size_t>(end), run.size());
      if (e > start) each(run.substr(start, e - start));
      start = e;
    }
  }
  if (start < run.size()) each(run.substr(start));
  // The breaker keeps no pointer into a text that goes.
  UErrorCode reset = U_ZERO_ERROR;
  ubrk_setText(it, nullptr, 0, &reset);
  utext_close(text);
}

}  // namespace

void MailContainer::split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                               const std::function<void(const litehtml::tchar_t*)>& on_space) {
  if (!text) return;
  const std::string_view t(text);
  std::string piece;
  auto emit_word = [&](std::string_view w) {
    piece.assign(w);
    on_word(piece.c_str());
  };
  std::size_t word = 0;  // where the word being read starts
  auto word_until = [&](std::size_t end) {
    if (end == word) return;
    const std::string_view run = t.substr(word, end - word);
    if (breaks_without_spaces(run))
      for_each_break(run, emit_word);
    else
      emit_word(run);
  };
  for (std::size_t i = 0; i < t.size(); ++i) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      word_until(i);
      piece.assign(1, static_cast<char>(c));
      on_space(piece.c_str());
      word = i + 1;
    }
  }
  word_until(t.size());
}

void MailContainer::get_media_features(litehtml::media_features& media) const {
  media.type = litehtml::media_type_screen;
  media.width = view_width_;
  media.height = view_height_;
  media.device_width = view_width_;
  media.device_height = view_height_;
  media.color = 8;
  media.monochrome = 0;
  media.color_index = 256;
  media.resolution = 96;
}

void MailContainer::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "fr";
  culture = "";
}

}  // namespace kelv::mailview::render
