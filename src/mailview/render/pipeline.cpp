#include "mailview/render/pipeline.h"
#include "mailview/render/watchdog.h"

#include <QPainter>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "mailview/dom/give_up.h"
#include "mailview/page/cell_rules.h"
#include "mailview/page/css_budget.h"
#include "mailview/page/engine_values.h"
#include "mailview/page/legacy.h"
#include "mailview/page/nesting.h"
#include "mailview/page/sanitize.h"
#include "mailview/page/table_rules.h"
#include "mailview/page/table_spans.h"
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

constexpr std::string_view kFoldClasses[] = {"kv-quote", "kv-sigfold"};

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Which fold classes a class attribute names, one bit each.
unsigned fold_classes(std::string_view cls) {
  unsigned bits = 0;
  std::size_t i = 0;
  while (i < cls.size()) {
    while (i < cls.size() && ascii_space(cls[i])) ++i;
    std::size_t e = i;
    while (e < cls.size() && !ascii_space(cls[e])) ++e;
    for (std::size_t k = 0; k < std::size(kFoldClasses); ++k)
      if (cls.substr(i, e - i) == kFoldClasses[k]) bits |= 1u << k;
    i = e;
  }
  return bits;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The attribute a selector's condition opening at `css[at]` ("[") names,
// in lower case, without its namespace prefix ("ns|", "*|" or "|").
std::string condition_attribute(std::string_view css, std::size_t at) {
  auto name_char = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '\\' ||
           static_cast<unsigned char>(c) >= 0x80;
  };
  std::size_t i = at + 1;
  while (i < css.size() && ascii_space(css[i])) ++i;
  for (;;) {
    const std::size_t from = i;
    if (i < css.size() && css[i] == '*') ++i;
    while (i < css.size() && name_char(css[i])) ++i;
    const bool prefix = i < css.size() && css[i] == '|' && (i + 1 == css.size() || css[i + 1] != '=');
    if (!prefix) {
      std::string name;
      for (std::size_t k = from; k < i; ++k) name += ascii_lower(css[k]);
      return name;
    }
    ++i;
  }
}

// Whether a style sheet of the page has a rule selecting on an attribute a
// fold changes (a wrapper's `style` and `open`). Restyling the wrappers
// alone would miss what such a rule gives or takes from them and their
// neighbours once the attribute changed; a name written with escapes counts
// as one of them.
bool sheets_select_fold_attributes(const dom::Document& doc) {
  for (dom::NodeId n : doc.descendants_preorder(doc.root())) {
    if (!doc.is(n, "style")) continue;
    for (dom::NodeId c : doc.children(n)) {
      if (!doc.is_text(c)) continue;
      const std::string& css = doc.text(c);
      for (std::size_t at = css.find('['); at != std::string::npos; at = css.find('[', at + 1)) {
        const std::string name = condition_attribute(css, at);
        if (name == "style" || name == "open" || name.find('\\') != std::string::npos) return true;
      }
    }
  }
  return false;
}

// The engine's elements that carry a fold class, in document order.
std::vector<litehtml::element::ptr> engine_fold_elements(const litehtml::element::ptr& root) {
  std::vector<litehtml::element::ptr> found;
  std::vector<litehtml::element::ptr> stack;
  if (root) stack.push_back(root);
  while (!stack.empty()) {
    litehtml::element::ptr el = std::move(stack.back());
    stack.pop_back();
    if (const char* cls = el->get_attr("class"); cls && fold_classes(cls) != 0) found.push_back(el);
    for (std::size_t i = el->get_children_count(); i > 0; --i) stack.push_back(el->get_child(static_cast<int>(i - 1)));
  }
  return found;
}

// The document's fold wrappers, in document order.
std::vector<dom::NodeId> fold_wrappers(const dom::Document& doc) {
  std::vector<dom::NodeId> wrappers;
  for (dom::NodeId n : doc.descendants_preorder(doc.root())) {
    if (!doc.is_element(n)) continue;
    if (const auto cls = doc.attr(n, "class"); cls && fold_classes(*cls) != 0) wrappers.push_back(n);
  }
  return wrappers;
}

// Pairs the document's fold wrappers with the engine's elements for them,
// in document order, when a fold can restyle them where they stand: the
// two lists alike, each pair a plain wrapper (a div holding no attribute
// but its class, style and open state, so that nothing else of it turns
// into style) of the same fold classes, made by this host. Otherwise none.
std::vector<std::pair<dom::NodeId, litehtml::element::ptr>> match_folds(const RenderedMail& mail,
                                                                        const std::vector<dom::NodeId>& wrappers) {
  const dom::Document& doc = mail.dom;
  const auto elements = engine_fold_elements(mail.document->root());
  if (elements.size() != wrappers.size()) return {};
  std::vector<std::pair<dom::NodeId, litehtml::element::ptr>> pairs;
  for (std::size_t i = 0; i < wrappers.size(); ++i) {
    const dom::NodeId n = wrappers[i];
    const litehtml::element::ptr& el = elements[i];
    const bool plain = std::all_of(doc.node(n).attrs.begin(), doc.node(n).attrs.end(), [](const dom::Attribute& a) {
      return a.name == "class" || a.name == "style" || a.name == "open";
    });
    const char* tag = el->get_tagName();
    if (!plain || !doc.is(n, "div") || !tag || std::string_view(tag) != "div" || engine_class_of(*el) == nullptr ||
        fold_classes(doc.attr(n, "class").value_or("")) != fold_classes(el->get_attr("class", ""))) {
      return {};
    }
    pairs.emplace_back(n, el);
  }
  return pairs;
}

// A folded wrapper as the engine parses it: its content waits to be styled
// until the wrapper is shown.
bool folded_wrapper(std::string_view, const litehtml::string_map& attributes) {
  const auto cls = attributes.find("class");
  const auto style = attributes.find("style");
  return cls != attributes.end() && fold_classes(cls->second) != 0 && style != attributes.end() &&
         style->second == "display:none";
}

// The default style sheet cut to what the page can use, parsed once per
// thread for each cut met lately: the engine only reads it while it builds
// and styles a page, and each page holds its own. A cut is found by its
// tags, its text made only for a new one.
struct KeptSheet {
  MasterCut cut;
  std::shared_ptr<litehtml::context> context;
};
thread_local std::vector<KeptSheet> t_kept_sheets;

std::shared_ptr<litehtml::context> context_for(std::string_view html) {
  constexpr std::size_t kKeptSheets = 8;
  auto& kept = t_kept_sheets;
  const MasterCut cut = master_cut_for(html);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (kept[i].cut == cut) {
      std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i),
                  kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return kept.front().context;
    }
  }
  auto c = std::make_shared<litehtml::context>();
  c->load_master_stylesheet(master_css_of(cut).c_str());
  if (kept.size() >= kKeptSheets) kept.pop_back();
  kept.insert(kept.begin(), KeptSheet{cut, c});
  return c;
}

// Lays the page out at the view's width within the budget set before.
void layout(RenderedMail& mail) {
  mail.document->render(logical_int(mail.width));
  mail.container->clear_deadline();
  mail.window.valid = false;
  mail.runs_valid = false;
}

// Lets the engine parse the page, the content of folded wrappers left
// unstyled when `defer_folded`.
void parse_page(RenderedMail& mail, const std::string& html, bool defer_folded) {
  mail.folds.clear();
  mail.document.reset();
  mail.container->begin_page();
  mail.container->lay_out_in_quirks_mode(mail.line_height_quirk);
  mail.container->defer_content_of(defer_folded ? folded_wrapper : nullptr);
  mail.document = litehtml::document::createFromUTF8(html.c_str(), mail.container.get(), mail.context.get());
  mail.container->defer_content_of(nullptr);
}

// A rule of the page may show a folded wrapper all the same (a display
// declared important): content left unstyled is styled before it is laid
// out.
void style_folds_shown_by_rules(RenderedMail& mail) {
  for (const auto& [node, el] : mail.folds) {
    const char* style = el->get_attr("style");
    if (style && std::string_view(style) == "display:none" && el->get_display() != litehtml::display_none) {
      restyle_element(*el);
    }
  }
}

// Serialises the DOM and lets the engine parse and lay it out. Folded
// quotes and signatures are handed over with the rest, hidden by their
// wrappers' style, so that a fold only restyles them; their content is
// styled the first time it is shown. A page whose wrappers cannot be
// matched with the engine's, or whose rules select on what a fold changes,
// is handed over styled whole: its folds build it anew.
void build_from(RenderedMail& mail, const std::string& html, std::chrono::milliseconds budget) {
  mail.container->set_viewport(view_viewport(mail.width, mail.scale));
  mail.container->set_budget(budget);
  mail.context = context_for(html);
  const std::vector<dom::NodeId> wrappers = mail.quote_options ? fold_wrappers(mail.dom) : std::vector<dom::NodeId>{};
  const bool in_place = !wrappers.empty() && !sheets_select_fold_attributes(mail.dom);
  parse_page(mail, html, in_place);
  if (in_place) {
    mail.folds = match_folds(mail, wrappers);
    if (mail.folds.empty()) parse_page(mail, html, false);
    style_folds_shown_by_rules(mail);
  }
  layout(mail);
}

void rebuild(RenderedMail& mail, std::chrono::milliseconds budget) { build_from(mail, mail.dom.serialize(), budget); }

void relayout(RenderedMail& mail) {
  mail.container->set_budget(kLayoutBudget);
  layout(mail);
}

// Gives the engine's wrappers the fold state the document's now have, each
// changed one restyled where it stands, and lays the page out again.
void refold(RenderedMail& mail) {
  mail.container->set_budget(kLayoutBudget);
  for (const auto& [node, el] : mail.folds) {
    const std::string style(mail.dom.attr(node, "style").value_or(""));
    if (const char* now = el->get_attr("style"); now && style == now) continue;
    el->set_attr("style", style.c_str());
    restyle_element(*el);
  }
  layout(mail);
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


// The boxes the engine makes for the document, counted up to `stop`: for
// the text a box per word and per white space character (the engine's
// words, see MailContainer::split_text), and each element as the words it
// costs. Measured on pages of 40,000 of each, built, painted and let go,
// the engine takes about 1.1 us for a word or a space, 7 us for an empty
// element, 12 us for a line break, 3 us more for each attribute (most turn
// into style) and 14 us for a table cell with its word, which is also a
// slot of its table's grid and a cell of the engine's own; and a kilobyte
// or two for an element. Counted as one box an element and two a cell,
// 261,000 empty divs took 2.1 s and 574 MiB and 99,000 images with a size
// 1.1 s.
constexpr std::size_t kElementBoxes = 3;
constexpr std::size_t kLineBreakBoxes = 5;
constexpr std::size_t kCellBoxes = 5;
constexpr std::size_t kAttributeBoxes = 1;

std::size_t element_boxes(const dom::Document& doc, dom::NodeId n) {
  const std::size_t own = doc.is(n, "td") || doc.is(n, "th") ? kCellBoxes
                          : doc.is(n, "br")                  ? kLineBreakBoxes
                                                             : kElementBoxes;
  return own + kAttributeBoxes * doc.node(n).attrs.size();
}

std::size_t engine_boxes(const dom::Document& doc, std::size_t stop) {
  std::size_t boxes = 0;
  // Down the tree with a frame for each level, not a list of every node:
  // the count runs twice for every page.
  struct Frame {
    dom::NodeId node;
    std::size_t next = 0;
  };
  std::vector<Frame> path{{doc.root()}};
  while (!path.empty() && boxes <= stop) {
    Frame& at = path.back();
    const dom::NodeList& children = doc.children(at.node);
    if (at.next == children.size()) {
      path.pop_back();
      continue;
    }
    const dom::NodeId parent = at.node;
    const dom::NodeId n = children[at.next++];
    dom::poll_give_up();
    if (doc.is_element(n)) {
      boxes += element_boxes(doc, n);
      path.push_back({n});
      continue;
    }
    if (!doc.is_text(n) || doc.is(parent, "style") || doc.is(parent, "script")) continue;
    bool in_word = false;
    for (const char c : doc.text(n)) {
      if (ascii_space(c)) {
        ++boxes;
        in_word = false;
      } else if (!in_word) {
        ++boxes;
        in_word = true;
      }
    }
  }
  return boxes;
}

}  // namespace

std::unique_ptr<RenderedMail> prepare_mail_document(std::string_view html, std::shared_ptr<ResourceProvider> loader,
                                                    std::shared_ptr<LinkQueue> links,
                                                    std::optional<page::QuoteMarkOptions> options, float width,
                                                    float scale, const page::NestingLimits& nesting) {
  const auto t0 = Clock::now();
  auto mail = std::make_unique<RenderedMail>();
  mail->width = width;
  mail->scale = scale;
  mail->resource_loader = std::move(loader);
  mail->links = std::move(links);
  mail->resource_loader->reset_page();

  // The passes before the engine each walk the whole page: a batch the
  // watchdog gave up stops at the end of the pass it is in, and inside a
  // pass every few thousand nodes (their loops poll the check set here),
  // instead of going on with a page no one waits for.
  const dom::ScopedGiveUpCheck poll_check([] {
    if (batch_given_up()) throw RenderBudgetExceeded{};
  });
  const auto stop_if_given_up = [] {
    if (batch_given_up()) throw RenderBudgetExceeded{};
  };
  const bool trace = std::getenv("KELV_TRACE") != nullptr;
  auto logger = log::get("kelvaran_mailview::render");
  mail->dom = dom::Document::parse(html);
  stop_if_given_up();
  const page::NestingOutcome bounded = page::bound_nesting(mail->dom, nesting);
  stop_if_given_up();
  const page::TableGridOutcome grids = page::bound_table_grids(mail->dom);
  stop_if_given_up();
  // The two bounds above take boxes out of the page (unwrapped blocks,
  // tables laid out as blocks); the passes below add some and take out
  // only a few (the separators of quotes), so that a page twice past the
  // budget here is given up before them: a million nodes spent 300 to
  // 500 ms in them.
  if (engine_boxes(mail->dom, 2 * kPageBoxBudget) > 2 * kPageBoxBudget) {
    if (trace) logger->debug("page de plus de {} boîtes, abandonnée", kPageBoxBudget);
    throw RenderBudgetExceeded{};
  }
  page::frame_blocked_images(mail->dom);
  page::keep_empty_lines(mail->dom);
  page::expand_tab_stops(mail->dom);
  page::apply_css_zoom(mail->dom);
  page::rewrite_engine_values(mail->dom);
  stop_if_given_up();
  if (trace && bounded.changed > 0) {
    logger->debug("tableaux imbriqués sur {} niveaux, {} gardés ({} élément(s) aplatis)", bounded.table_depth,
                  bounded.allowed_depth, bounded.changed);
  }
  if (trace && (grids.spans_changed > 0 || grids.tables_flattened > 0)) {
    logger->debug("grilles des tableaux : {} étendue(s) bornée(s), {} tableau(x) mis en blocs, {} cases",
                  grids.spans_changed, grids.tables_flattened, grids.grid_cells);
  }
  // The prepared page starts with its policy element: the doctype that
  // counts is the message's own, after it.
  std::string_view own = html;
  if (own.starts_with(page::kContentSecurityPolicy)) own.remove_prefix(page::kContentSecurityPolicy.size());
  const bool no_doctype = page::lacks_doctype(own);
  mail->line_height_quirk = page::line_height_quirk(own);
  // The browser's rules for tables that the engine lacks come with the
  // engine: they hold whether or not the legacy attributes are converted.
  const std::size_t placed = page::apply_browser_table_rules(mail->dom, no_doctype);
  if (trace && placed > 0) logger->debug("tableaux placés comme dans un navigateur : {}", placed);
  const std::size_t cells = page::apply_browser_cell_rules(mail->dom, page::quirks_mode(own));
  if (trace && cells > 0) logger->debug("cases et marges réglées comme dans un navigateur : {}", cells);
  stop_if_given_up();
  if (!page::legacy_conversion_disabled()) {
    const std::size_t n = page::convert_legacy_attributes(mail->dom, no_doctype);
    if (trace) logger->debug("attributs anciens traduits sur {} élément(s)", n);
    stop_if_given_up();
  }
  if (options) {
    const page::Outcome o = page::mark_quote_structure(mail->dom, *options);
    if (trace) {
      logger->debug("repli : Outcome {{ changed: {}, quotes: {}, signatures: {}, forwards: {} }}", o.changed, o.quotes,
                    o.signatures, o.forwards);
    }
    mail->has_quotes = o.quotes > 0;
    mail->has_signatures = o.signatures > 0;
    stop_if_given_up();
  }
  mail->quote_options = std::move(options);
  // Last, on the page as the engine gets it: how deep it is and what its
  // elements are decide what its selectors cost.
  const page::CssBudgetOutcome sheets = page::bound_style_sheets(mail->dom);
  if (trace && sheets.selectors_dropped > 0) {
    logger->debug("feuilles de style : {} sélecteur(s) sur {} écartés ({} règle(s)), travail estimé {:.0f}",
                  sheets.selectors_dropped, sheets.selectors, sheets.rules_dropped, sheets.work);
  }
  stop_if_given_up();

  if (engine_boxes(mail->dom, kPageBoxBudget) > kPageBoxBudget) {
    if (trace) logger->debug("page de plus de {} boîtes, abandonnée", kPageBoxBudget);
    throw RenderBudgetExceeded{};
  }
  mail->build_ms = ms_since(t0);
  return mail;
}

void build_prepared_mail(RenderedMail& mail, std::chrono::milliseconds budget) {
  const auto t0 = Clock::now();
  mail.container = std::make_unique<MailContainer>(mail.resource_loader, mail.links);
  rebuild(mail, budget);
  mail.resources_seen = mail.resource_loader->resource_changes();
  mail.build_ms += ms_since(t0);
}

std::unique_ptr<RenderedMail> render_mail_document(std::string_view html, std::shared_ptr<ResourceProvider> loader,
                                                   std::shared_ptr<LinkQueue> links,
                                                   std::optional<page::QuoteMarkOptions> options, float width,
                                                   float scale, std::chrono::milliseconds budget,
                                                   const page::NestingLimits& nesting) {
  // The budget is the whole render's, as the reader's watchdog counts a
  // batch from its start: what the preparation took is not left to the
  // engine, so that a large page prepared in half the budget is not laid
  // out for a whole budget more.
  const std::chrono::nanoseconds started = thread_cpu_time();
  auto mail = prepare_mail_document(html, std::move(loader), std::move(links), std::move(options), width, scale,
                                    nesting);
  const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(thread_cpu_time() - started);
  if (spent >= budget) throw RenderBudgetExceeded{};
  build_prepared_mail(*mail, budget - spent);
  return mail;
}

namespace {

// The size a node takes in the serialised page, near enough, counted up to
// `limit` at most.
std::size_t written_size(const dom::Document& doc, dom::NodeId n, std::size_t limit) {
  if (!doc.is_element(n)) return doc.node(n).data.size();
  std::size_t size = 2 * doc.local_name(n).size() + 5;
  for (const auto& a : doc.node(n).attrs) size += a.name.size() + a.value.size() + 4;
  for (dom::NodeId c : doc.children(n)) {
    if (size >= limit) break;
    size += written_size(doc, c, limit - size);
  }
  return size;
}

// The node the page's first `bytes` bytes end with: the last node of the
// body, in document order, that starts before them, or its highest
// ancestor inside the body that is itself small (so that the beginning
// stops at the end of a row or a block rather than inside a word). None
// when the body is not longer than that.
dom::NodeId head_end(const dom::Document& doc, std::size_t bytes) {
  dom::NodeId body = dom::kNoNode;
  const dom::NodeId html = doc.html_element();
  if (html == dom::kNoNode) return dom::kNoNode;
  for (dom::NodeId c : doc.children(html))
    if (doc.is(c, "body")) body = c;
  if (body == dom::kNoNode || written_size(doc, body, 2 * bytes) < 2 * bytes) return dom::kNoNode;
  // Down the tree: the children before the one that holds the limit are
  // counted whole.
  std::size_t before = 0;
  dom::NodeId at = body;
  for (;;) {
    dom::NodeId into = dom::kNoNode;
    for (dom::NodeId c : doc.children(at)) {
      const std::size_t size = written_size(doc, c, bytes - before + 1);
      if (before + size > bytes) {
        into = c;
        break;
      }
      before += size;
    }
    if (into == dom::kNoNode) return dom::kNoNode;
    // A small node ends the beginning whole.
    if (!doc.is_element(into) || written_size(doc, into, bytes / 4 + 1) <= bytes / 4) return into;
    at = into;
  }
}

}  // namespace

std::unique_ptr<RenderedMail> build_mail_head(const RenderedMail& prepared, std::size_t bytes,
                                              std::chrono::milliseconds budget) {
  const dom::NodeId end = head_end(prepared.dom, bytes);
  if (end == dom::kNoNode) return nullptr;
  const auto t0 = Clock::now();
  auto head = std::make_unique<RenderedMail>();
  head->width = prepared.width;
  head->scale = prepared.scale;
  head->line_height_quirk = prepared.line_height_quirk;
  head->resource_loader = prepared.resource_loader;
  head->links = prepared.links;
  head->container = std::make_unique<MailContainer>(head->resource_loader, head->links);
  build_from(*head, prepared.dom.serialize_through(end), budget);
  head->resources_seen = head->resource_loader->resource_changes();
  head->build_ms = ms_since(t0);
  return head;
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
  if (mail.folds.empty()) {
    rebuild(mail, kLayoutBudget);
  } else {
    refold(mail);
  }
  return true;
}

void resize_view(RenderedMail& mail, float width, float scale) {
  mail.width = width;
  mail.scale = scale;
  mail.container->set_viewport(view_viewport(width, scale));
  // A width across a media query of the page changes which of its rules
  // hold (a newsletter's columns stacked below 600 pixels): the engine's
  // restyle in place keeps what the old width gave, so the page is built
  // anew from its document, as it would be at this width.
  if (mail.document && mail.document->media_changed()) {
    mail.selection.clear();
    rebuild(mail, kLayoutBudget);
    return;
  }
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

namespace {

// The page's media told the view's size; a change of it lays the page out
// again. The time it took.
double prepare_paint(RenderedMail& mail) {
  const auto t0 = Clock::now();
  const float height = document_height(mail);
  mail.container->set_viewport(Viewport{physical_pixels(mail.width, mail.scale), physical_pixels(height, mail.scale),
                                        mail.scale, 1, ColorScheme::Light});
  if (mail.document && mail.document->media_changed()) {
    style_folds_shown_by_rules(mail);
    relayout(mail);
  }
  return ms_since(t0);
}

// Paints the stretch of `mail.window`.
void paint_window(RenderedMail& mail, PaintedWindow& out, PaintMemory* memory) {
  const auto t1 = Clock::now();
  const float height = document_height(mail);
  const float top = mail.window.top;
  const float width = document_width(mail);
  out.image_width = image_side(width, mail.scale);
  out.image_height = image_side(mail.window.bottom - top, mail.scale);
  out.window_top = top;
  const int w = static_cast<int>(out.image_width);
  const int h = static_cast<int>(out.image_height);
  QImage img;
  if (memory) {
    const std::size_t bytes = std::size_t(out.image_width) * out.image_height * 4;
    if (memory->bytes.size() < bytes) memory->bytes.resize(bytes);
    img = QImage(memory->bytes.data(), w, h, static_cast<qsizetype>(w) * 4, QImage::Format_RGBA8888_Premultiplied);
  } else {
    img = QImage(w, h, QImage::Format_RGBA8888_Premultiplied);
  }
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
}

}  // namespace

PaintedWindow paint_mail_window(RenderedMail& mail, float visible_top, float visible_bottom, PaintMemory* memory) {
  PaintedWindow out;
  out.layout_ms = prepare_paint(mail);
  mail.window = choose_window(mail.window, document_height(mail), mail.scale, visible_top, visible_bottom);
  paint_window(mail, out, memory);
  return out;
}

PaintedWindow paint_mail_band(RenderedMail& mail, float visible_top, float visible_bottom) {
  PaintedWindow out;
  out.layout_ms = prepare_paint(mail);
  const float height = document_height(mail);
  const PaintWindow whole = choose_window(PaintWindow{}, height, mail.scale, visible_top, visible_bottom);
  PaintWindow band{true, std::max(whole.top, std::floor(std::max(visible_top, 0.0f))),
                   std::min(whole.bottom, std::ceil(std::max(visible_bottom, 0.0f)))};
  // A band that is the whole window, or holds nothing, is not worth a
  // second paint.
  out.band_only = band.bottom > band.top && (band.top > whole.top || band.bottom < whole.bottom);
  mail.window = out.band_only ? band : whole;
  paint_window(mail, out, nullptr);
  return out;
}

bool scroll_needs_repaint(const RenderedMail& mail, float visible_top, float visible_bottom) {
  return window_needs_repaint(mail.window, document_height(mail), mail.scale, visible_top, visible_bottom);
}

void drop_thread_caches() {
  MailContainer::drop_unused_fonts();
  std::vector<KeptSheet>().swap(t_kept_sheets);
}

}  // namespace kelv::mailview::render
