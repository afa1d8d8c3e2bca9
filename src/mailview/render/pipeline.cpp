#include "mailview/render/pipeline.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "mailview/page/engine_values.h"
#include "mailview/page/legacy.h"
#include "mailview/page/nesting.h"
#include "mailview/page/sanitize.h"
#include "mailview/render/master_css.h"
#include "shim/log.h"

namespace kelv::mailview::render {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

int logical_int(float v) {
  if (!(v > 0)) return 0;
  return static_cast<int>(std::min(std::ceil(v), 1.0e6f));
}

// A folded quote or signature: shown by nothing until it is unfolded, which
// builds the page again.
bool folded(const dom::Document& doc, dom::NodeId n) {
  if (!doc.is(n, "div") || doc.has_attr(n, "open") || doc.attr(n, "style") != "display:none") return false;
  const auto cls = doc.attr(n, "class");
  if (!cls) return false;
  for (std::string_view c : {std::string_view("kv-quote"), std::string_view("kv-sigfold")}) {
    for (std::size_t at = cls->find(c); at != std::string_view::npos; at = cls->find(c, at + 1)) {
      const std::size_t end = at + c.size();
      if ((at == 0 || (*cls)[at - 1] == ' ') && (end == cls->size() || (*cls)[end] == ' ')) return true;
    }
  }
  return false;
}

// The default style sheet cut to what the page can use, parsed once per
// thread for each cut met lately: the engine only reads it while it builds
// and styles a page, and each page holds its own.
std::shared_ptr<litehtml::context> context_for(std::string_view html) {
  struct Kept {
    std::string css;
    std::shared_ptr<litehtml::context> context;
  };
  constexpr std::size_t kKeptSheets = 8;
  thread_local std::vector<Kept> kept;
  std::string css = master_css_for(html);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].css == css) {
      std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                  kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return kept.front().context;
    }
  }
  auto c = std::make_shared<litehtml::context>();
  c->load_master_stylesheet(css.c_str());
  if (kept.size() >= kKeptSheets) kept.pop_back();
  kept.insert(kept.begin(), Kept{std::move(css), c});
  return c;
}

// Serialises the DOM and lets the engine parse and lay it out anew. The
// content of folded parts is left out: the engine would build and style it
// only to hide it (a reply's quote is often most of the message).
void build_from(RenderedMail& mail, const std::string& html, std::chrono::milliseconds budget) {
  mail.document.reset();
  mail.container->set_viewport(view_viewport(mail.width, mail.scale));
  mail.container->set_budget(budget);
  mail.container->begin_page();
  mail.context = context_for(html);
  mail.document = litehtml::document::createFromUTF8(html.c_str(), mail.container.get(), mail.context.get());
  mail.document->render(logical_int(mail.width));
  mail.container->clear_deadline();
  mail.window.valid = false;
  mail.runs_valid = false;
}

std::function<bool(dom::NodeId)> left_out(const RenderedMail& mail) {
  if (!mail.quote_options) return {};
  return [&doc = mail.dom](dom::NodeId n) { return folded(doc, n); };
}

void rebuild(RenderedMail& mail, std::chrono::milliseconds budget) {
  build_from(mail, mail.dom.serialize(left_out(mail)), budget);
}

void relayout(RenderedMail& mail) {
  mail.container->set_budget(kLayoutBudget);
  mail.document->render(logical_int(mail.width));
  mail.container->clear_deadline();
  mail.window.valid = false;
  mail.runs_valid = false;
}

// The text runs of the whole page, gathered by a drawing pass without a
// painter; selection works on them.
void ensure_runs(RenderedMail& mail) {
  if (mail.runs_valid || !mail.document) return;
  std::vector<TextRun> runs;
  DrawTarget target{nullptr, &runs};
  mail.document->draw(reinterpret_cast<litehtml::uint_ptr>(&target), 0, 0, nullptr);
  mail.selection.set_runs(std::move(runs));
  mail.runs_valid = true;
}


}  // namespace

std::unique_ptr<RenderedMail> render_mail_document(std::string_view html, std::shared_ptr<ResourceProvider> loader,
                                                   std::shared_ptr<LinkQueue> links,
                                                   std::optional<page::QuoteMarkOptions> options, float width,
                                                   float scale, std::chrono::milliseconds budget,
                                                   const page::NestingLimits& nesting) {
  const auto t0 = Clock::now();
  auto mail = std::make_unique<RenderedMail>();
  mail->width = width;
  mail->scale = scale;
  mail->resource_loader = std::move(loader);
  mail->links = std::move(links);
  mail->resource_loader->reset_page();

  mail->dom = dom::Document::parse(html);
  const page::NestingOutcome bounded = page::bound_nesting(mail->dom, nesting);
  page::frame_blocked_images(mail->dom);
  page::keep_empty_lines(mail->dom);
  page::rewrite_engine_values(mail->dom);
  const bool trace = std::getenv("KELV_TRACE") != nullptr;
  auto logger = log::get("kelvaran_mailview::render");
  if (trace && bounded.changed > 0) {
    logger->debug("tableaux imbriqués sur {} niveaux, {} gardés ({} élément(s) aplatis)", bounded.table_depth,
                  bounded.allowed_depth, bounded.changed);
  }
  if (!page::legacy_conversion_disabled()) {
    // The prepared page starts with its policy element: the doctype that
    // counts is the message's own, after it.
    std::string_view own = html;
    if (own.starts_with(page::kContentSecurityPolicy)) own.remove_prefix(page::kContentSecurityPolicy.size());
    const std::size_t n = page::convert_legacy_attributes(mail->dom, page::lacks_doctype(own));
    if (trace) logger->debug("attributs anciens traduits sur {} élément(s)", n);
  }
  if (options) {
    const page::Outcome o = page::mark_quote_structure(mail->dom, *options);
    if (trace) {
      logger->debug("repli : Outcome {{ changed: {}, quotes: {}, signatures: {}, forwards: {} }}", o.changed, o.quotes,
                    o.signatures, o.forwards);
    }
    mail->has_quotes = o.quotes > 0;
    mail->has_signatures = o.signatures > 0;
  }
  mail->quote_options = std::move(options);

  mail->container = std::make_unique<MailContainer>(mail->resource_loader, mail->links);
  rebuild(*mail, budget);
  mail->resources_seen = mail->resource_loader->resource_changes();
  mail->build_ms = ms_since(t0);
  return mail;
}

bool apply_fold(RenderedMail& mail, bool quotes_shown, bool signatures_shown) {
  if (!mail.quote_options) return false;
  auto& o = *mail.quote_options;
  o.quotes_expanded = quotes_shown;
  std::size_t n = page::set_fold_state_by_class(mail.dom, "kv-quote", "display:block;margin:10px 0", quotes_shown);
  if (o.signature_fold != 0) {
    o.signature_fold = signatures_shown ? 1 : 2;
    n += page::set_fold_state_by_class(mail.dom, "kv-sigfold", "display:block;margin-top:14px", signatures_shown);
  }
  if (n == 0) return false;
  mail.selection.clear();
  rebuild(mail, kLayoutBudget);
  return true;
}

void resize_view(RenderedMail& mail, float width, float scale) {
  mail.width = width;
  mail.scale = scale;
  mail.container->set_viewport(view_viewport(width, scale));
  relayout(mail);
}

bool apply_loaded_resources(RenderedMail& mail) {
  const std::uint64_t now = mail.resource_loader->resource_changes();
  if (now == mail.resources_seen) return false;
  mail.resources_seen = now;
  relayout(mail);
  return true;
}

void dispatch_pointer_event(RenderedMail& mail, PointerKind kind, bool primary_held, bool shift_held, float x,
                            float y) {
  if (!mail.document) return;
  // Positions from the interface are clamped before they become integers.
  if (!std::isfinite(x) || !std::isfinite(y)) return;
  x = std::clamp(x, -1.0e6f, 1.0e7f);
  y = std::clamp(y, -1.0e6f, 1.0e9f);
  ensure_runs(mail);
  litehtml::position::vector redraw;
  const int ix = static_cast<int>(x), iy = static_cast<int>(y);
  const bool held = primary_held || kind == PointerKind::Press;
  switch (kind) {
    case PointerKind::Press:
      mail.document->on_mouse_over(ix, iy, ix, iy, redraw);
      mail.document->on_lbutton_down(ix, iy, ix, iy, redraw);
      if (auto p = mail.selection.hit(x, y)) {
        if (shift_held) {
          mail.selection.extend(*p);
        } else {
          mail.selection.start(*p);
        }
      } else if (!shift_held) {
        mail.selection.clear();
      }
      mail.button_down = true;
      break;
    case PointerKind::Move:
      mail.document->on_mouse_over(ix, iy, ix, iy, redraw);
      if (held && mail.button_down) {
        if (auto p = mail.selection.hit(x, y)) mail.selection.extend(*p);
      }
      break;
    case PointerKind::Release:
      if (mail.button_down) {
        if (auto p = mail.selection.hit(x, y)) mail.selection.extend(*p);
      }
      mail.document->on_lbutton_up(ix, iy, ix, iy, redraw);
      mail.button_down = false;
      break;
  }
  mail.last_pointer_over_text = mail.selection.over_text(x, y);
}

std::uint8_t cursor_kind(const RenderedMail& mail) {
  const std::string& c = mail.container ? mail.container->cursor() : std::string();
  if (c == "pointer") return 1;
  if (c == "text" || mail.last_pointer_over_text) return 2;
  return 0;
}

std::vector<QRectF> selection_ranges(RenderedMail& mail) {
  ensure_runs(mail);
  return mail.selection.rects();
}

std::optional<std::string> selected_text(RenderedMail& mail) {
  ensure_runs(mail);
  if (mail.selection.empty()) return std::nullopt;
  return mail.selection.text();
}

float document_height(const RenderedMail& mail) {
  if (!mail.document) return 1.0f;
  const float h = static_cast<float>(std::max(mail.document->height(), 0));
  return std::max(h, 1.0f);
}

float document_width(const RenderedMail& mail) {
  constexpr float kWidestPage = 4000;
  // Without a view width yet (or a page), the view's width as it is.
  if (!mail.document || !(mail.width >= 1)) return mail.width;
  const float w = static_cast<float>(std::max(mail.document->width(), 0));
  return std::clamp(w, std::max(mail.width, 1.0f), std::max(mail.width, kWidestPage));
}

PaintedWindow paint_mail_window(RenderedMail& mail, float visible_top, float visible_bottom) {
  PaintedWindow out;
  const auto t0 = Clock::now();
  float height = document_height(mail);
  mail.container->set_viewport(Viewport{physical_pixels(mail.width, mail.scale), physical_pixels(height, mail.scale),
                                        mail.scale, 1, ColorScheme::Light});
  if (mail.document && mail.document->media_changed()) relayout(mail);
  out.layout_ms = ms_since(t0);
  const auto t1 = Clock::now();
  height = document_height(mail);
  mail.window = choose_window(mail.window, height, mail.scale, visible_top, visible_bottom);
  const float top = mail.window.top;
  const float width = document_width(mail);
  out.image_width = image_side(width, mail.scale);
  out.image_height = image_side(mail.window.bottom - top, mail.scale);
  out.window_top = top;
  QImage img(static_cast<int>(out.image_width), static_cast<int>(out.image_height),
             QImage::Format_RGBA8888_Premultiplied);
  img.fill(Qt::transparent);
  if (mail.document) {
    QPainter p(&img);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.scale(mail.scale, mail.scale);
    p.translate(0, -top);
    std::vector<TextRun> runs;
    const litehtml::position clip(0, static_cast<int>(std::floor(top)), logical_int(width),
                                  logical_int(mail.window.bottom - top) + 1);
    // A window over the whole page draws all its text: its runs are kept for
    // selection. A part of the page gathers none.
    const bool whole_page = clip.y == 0 && mail.window.bottom >= height;
    DrawTarget target{&p, mail.runs_valid || !whole_page ? nullptr : &runs};
    mail.document->draw(reinterpret_cast<litehtml::uint_ptr>(&target), 0, 0, &clip);
    if (!mail.runs_valid && whole_page) {
      mail.selection.set_runs(std::move(runs));
      mail.runs_valid = true;
    }
    for (const QRectF& r : mail.selection.rects()) p.fillRect(r, QColor(51, 115, 204, 96));
  }
  out.pixels = std::move(img);
  out.paint_ms = ms_since(t1);
  return out;
}

bool scroll_needs_repaint(const RenderedMail& mail, float visible_top, float visible_bottom) {
  return window_needs_repaint(mail.window, document_height(mail), mail.scale, visible_top, visible_bottom);
}

}  // namespace kelv::mailview::render
