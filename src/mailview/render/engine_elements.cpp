#include "mailview/render/engine_elements.h"

#include <el_anchor.h>
#include <el_body.h>
#include <el_break.h>
#include <el_div.h>
#include <el_font.h>
#include <el_image.h>
#include <el_para.h>
#include <el_table.h>
#include <el_td.h>
#include <el_tr.h>

#include <link.h>

#include "mailview/render/browser_layout.h"
#include "mailview/render/container.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kelv::mailview::render {
namespace {

// A pointer to a private member of the engine, named in an explicit
// instantiation, the one place where the language does not check access to
// it; `Tag` says which member, and `member(Tag{})` gives it.
template <class Tag, typename Tag::type M>
struct PrivateMember {
  friend typename Tag::type member(Tag) { return M; }
};

// The engine's style keeps an element's declarations in a private map and
// answers a name only by copying it into a string for a map search, some
// sixty times an element. Its elements here read the map itself, once,
// into a small index.
struct StyleProperties {
  using type = litehtml::props_map litehtml::style::*;
  friend type member(StyleProperties);
};
template struct PrivateMember<StyleProperties, &litehtml::style::m_properties>;

// The same for two private members of the document: the tabular elements
// its styling registers and the pass that completes their tables (anonymous
// rows and cells around what stands alone), which it runs once, at the
// build. Content styled only later is completed by the same pass.
struct TabularElements {
  using type = litehtml::elements_vector litehtml::document::*;
  friend type member(TabularElements);
};
template struct PrivateMember<TabularElements, &litehtml::document::m_tabular_elements>;

struct FixTables {
  using type = void (litehtml::document::*)();
  friend type member(FixTables);
};
template struct PrivateMember<FixTables, &litehtml::document::fix_tables_layout>;

// The engine's read-only segments: a name there is one of its literals,
// whose text never changes, known by its address alone.
struct AddressRange {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

const std::vector<AddressRange>& engine_read_only_ranges() {
  static const std::vector<AddressRange> ranges = [] {
    struct Search {
      std::uintptr_t inside;
      std::vector<AddressRange> found;
    } search{reinterpret_cast<std::uintptr_t>(&litehtml::t_strcasecmp), {}};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
          auto* s = static_cast<Search*>(data);
          std::vector<AddressRange> read_only;
          bool holds = false;
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD) continue;
            const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
            const AddressRange r{begin, begin + ph.p_memsz};
            if (s->inside >= r.begin && s->inside < r.end) holds = true;
            if ((ph.p_flags & PF_W) == 0) read_only.push_back(r);
          }
          if (!holds) return 0;
          s->found = std::move(read_only);
          return 1;
        },
        &search);
    return search.found;
  }();
  return ranges;
}

bool engine_literal(const char* p) {
  const auto a = reinterpret_cast<std::uintptr_t>(p);
  for (const AddressRange& r : engine_read_only_ranges()) {
    if (a >= r.begin && a < r.end) return true;
  }
  return false;
}

}  // namespace

// The property names the engine asks for on the pages of a thread,
// numbered. The engine passes the same few dozen literals again and again,
// on every page alike, so the table is kept from page to page: a name is
// found by its address first (its text checked unless it is one of the
// engine's literals), then by its text.
class PropertyNames {
 public:
  static constexpr std::uint16_t kNone = 0xFFFF;
  // The names the engine asks for are its own; past this many the table
  // stops growing and the new names are answered the engine's way.
  static constexpr std::size_t kMaxNames = 1024;

  std::uint16_t find_or_add(const char* name) {
    Seen& seen = by_address_[(reinterpret_cast<std::uintptr_t>(name) >> 3) % by_address_.size()];
    if (seen.address == name && (seen.literal || std::strcmp(texts_[seen.id].c_str(), name) == 0)) return seen.id;
    const std::string_view text(name);
    std::uint16_t id = find(text);
    if (id == kNone) {
      if (texts_.size() >= kMaxNames) return kNone;
      id = static_cast<std::uint16_t>(texts_.size());
      by_text_.emplace(texts_.emplace_back(text), id);
    }
    seen = {name, id, engine_literal(name)};
    return id;
  }
  std::uint16_t find(std::string_view text) const {
    const auto it = by_text_.find(text);
    return it == by_text_.end() ? kNone : it->second;
  }
  std::size_t size() const { return texts_.size(); }

 private:
  struct Seen {
    const char* address = nullptr;
    std::uint16_t id = 0;
    bool literal = false;
  };
  std::deque<std::string> texts_;
  std::unordered_map<std::string_view, std::uint16_t> by_text_;
  std::array<Seen, 256> by_address_{};
};

// The style texts read for the pages of a thread: each text's declarations
// as the engine reads them for one element, by the base address it was
// given (a style rule's, possibly empty) or none (a style attribute's). The
// engine reads the rules of the default style sheet again for every element
// they match, on every page alike, so the texts are kept from page to page
// (a table filled anew for each page was a tenth of a small page's build);
// what one page added stays until the next begins, which drops them all
// once they pass kMaxTexts or kKeptBytes.
class ParsedStyles {
 public:
  // Past this many new texts on one page (a page of as many different
  // style attributes) its new ones are read by the engine for each element.
  static constexpr std::size_t kMaxTexts = 4096;
  // Text kept from the earlier pages for the next one.
  static constexpr std::size_t kKeptBytes = std::size_t{1} << 20;

  void begin_page() {
    page_count_ = 0;
    if (kept_count_ <= kMaxTexts && kept_bytes_ <= kKeptBytes) return;
    bases_.clear();
    kept_count_ = 0;
    kept_bytes_ = 0;
  }

  // The declarations of `text`, or null when the engine must read it for
  // the element itself. The answer is read at once: a later page may drop it.
  const litehtml::style* find_or_read(const char* text, const char* base) {
    if (!text) return nullptr;
    const std::string_view t(text);
    // A reference to a custom property is replaced by the element's value.
    if (t.find("var(") != std::string_view::npos) return nullptr;
    Texts& texts = texts_for(base);
    if (const auto it = texts.find(t); it != texts.end()) return &it->second;
    if (page_count_ >= kMaxTexts) return nullptr;
    ++page_count_;
    ++kept_count_;
    kept_bytes_ += t.size();
    litehtml::style& read = texts[std::string(t)];
    read.add(text, base, nullptr);
    return &read;
  }

 private:
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  using Texts = std::unordered_map<std::string, litehtml::style, TextHash, std::equal_to<>>;
  struct Base {
    bool given = false;
    std::string address;
    Texts texts;
  };

  Texts& texts_for(const char* base) {
    for (Base& b : bases_) {
      if (b.given == (base != nullptr) && (!base || b.address == base)) return b.texts;
    }
    Base& b = bases_.emplace_back();
    b.given = base != nullptr;
    if (base) b.address = base;
    return b.texts;
  }

  std::deque<Base> bases_;
  std::size_t page_count_ = 0;
  std::size_t kept_count_ = 0;
  std::size_t kept_bytes_ = 0;
};

namespace {

class MemoTag {
 public:
  virtual ~MemoTag() = default;
  virtual const std::type_info& engine_class() const = 0;
  virtual void restyle() = 0;
  // The font size as a browser computes it, with its fraction (1.17 em of
  // 16 pixels: 18.72), where the engine keeps whole pixels.
  virtual double exact_font_size() const = 0;

  // A block's bottom margin as the block kept it (keep_fractions), for its
  // next sibling to settle with its own top margin: they collapse into one.
  litehtml::css_length* bottom_margin = nullptr;
  double bottom_exact = 0;
  // The last block child styled, whose bottom margin the next one settles.
  std::weak_ptr<litehtml::element> last_block_child;
  // How far the block's content edges stand from where a browser puts
  // them, left and right, in pixels: what the whole pixels of its and its
  // ancestors' margins and padding lack of their exact values.
  double left_lack = 0, right_lack = 0;
};

// The font size an element inherits, with its fraction.
double inherited_font_size(const litehtml::element& el) {
  if (const litehtml::element::ptr parent = el.parent()) {
    if (const auto* m = dynamic_cast<const MemoTag*>(parent.get())) return m->exact_font_size();
    return parent->get_font_size();
  }
  const auto doc = el.get_document();
  return doc && doc->container() ? doc->container()->get_default_font_size() : 16;
}

// The pixels of a length in a font of `font_size` pixels, with their
// fraction, for the units whose value the engine rounds (em, rem, pt) and
// pixels; nothing for the others, which the engine's value stands for.
std::optional<double> exact_pixels(const litehtml::tchar_t* text, double font_size, double root_font_size,
                                   double x_height = 0) {
  if (!text) return std::nullopt;
  litehtml::css_length len;
  len.fromString(text, _t("auto"));
  if (len.is_predefined()) return std::nullopt;
  switch (len.units()) {
    case litehtml::css_units_px: return len.val();
    case litehtml::css_units_em: return len.val() * font_size;
    case litehtml::css_units_rem: return len.val() * root_font_size;
    case litehtml::css_units_ex:
      if (x_height > 0) return len.val() * x_height;
      return std::nullopt;
    case litehtml::css_units_pt: return len.val() * 96.0 / 72.0;
    default: return std::nullopt;
  }
}

// The elements that start a block of text of their own.
bool starts_block(const char* tag) {
  static constexpr std::string_view kBlocks[] = {"div", "p",  "td", "th", "li", "blockquote", "h1", "h2",    "h3",
                                                 "h4",  "h5", "h6", "tr", "table", "body", "pre", "center", "ul", "ol"};
  const std::string_view t = tag ? tag : "";
  return std::find(std::begin(kBlocks), std::end(kBlocks), t) != std::end(kBlocks);
}

template <class Base>
class Memo final : public Base, public MemoTag {
 public:
  Memo(const std::shared_ptr<litehtml::document>& doc, std::shared_ptr<StyleMemo> memo, bool deferred)
      : Base(doc), memo_(std::move(memo)), names_(*memo_->names), styles_(*memo_->styles), deferred_(deferred) {}

  const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                              const litehtml::tchar_t* def) const override {
    if (spaced_face_ && name && std::strcmp(name, "font-family") == 0) return spaced_face_->c_str();
    // The engine asks for vertical-align as for an inherited property: an
    // image in a cell took the cell's middle and lost the room a browser
    // leaves under the baseline. It is the element's own (a cell's comes
    // from its row through the default style's "inherit").
    if (inherited && name && name[0] == 'v' && memo_->browser_layout && std::strcmp(name, "vertical-align") == 0)
      inherited = false;
    // Custom properties ("--name") are asked while a style is still being
    // read, to substitute them: the engine answers those.
    if (!name || !memo_->active || !indexable_ || (name[0] == '-' && name[1] == '-')) {
      return Base::get_style_property(name, inherited, def);
    }
    const std::uint16_t id = names_.find_or_add(name);
    if (id == PropertyNames::kNone) return Base::get_style_property(name, inherited, def);
    if (generation_ != memo_->generation) {
      forget();
      generation_ = memo_->generation;
    }
    if (!inherited) return own_or_parent(id, name, false, def);
    for (const Entry& e : entries_) {
      if (e.id == id) return e.value ? e.value : def;
    }
    // What the walk found, or null; the parent answers from what it
    // remembers.
    const litehtml::tchar_t* found = own_or_parent(id, name, true, nullptr);
    // An element is asked a dozen or more inherited names: room for them
    // at once instead of the list growing four times over.
    if (entries_.capacity() == 0) entries_.reserve(16);
    entries_.push_back({id, found});
    return found ? found : def;
  }

  void parse_styles(bool is_reparse) override {
    if (memo_->check_budget) memo_->check_budget();
    // The root is styled once the style maps are filled: from then on the
    // page's answers may be kept.
    if (!this->have_parent()) memo_->active = true;
    if (memo_->browser_layout && starts_block(this->get_tagName())) {
      if (auto doc = this->get_document())
        if (auto* host = dynamic_cast<MailContainer*>(doc->container())) host->restart_width_carry();
    }
    // The element's own map takes its style attribute now: what was asked
    // of it before no longer holds. A style that refers to custom
    // properties asks for them while it is being read: such an element
    // is answered the engine's way.
    forget();
    const litehtml::tchar_t* style = Base::get_attr("style");
    indexable_ = !style || !std::strstr(style, "var(");
    // The engine reads the style attribute first of all: its declarations
    // are added here, and the engine is not shown the attribute meanwhile.
    // Content left unstyled is not styled with the element.
    is_reparse = is_reparse || deferred_;
    const litehtml::style* declared = styles_.find_or_read(style, nullptr);
    if (!declared) {
      Base::parse_styles(is_reparse);
      keep_fractions();
      return;
    }
    this->m_style.combine(*declared);
    {
      struct Hidden {
        bool& flag;
        explicit Hidden(bool& f) : flag(f) { flag = true; }
        ~Hidden() { flag = false; }
      } hidden(style_hidden_);
      Base::parse_styles(is_reparse);
    }
    keep_fractions();
  }

  const litehtml::tchar_t* get_attr(const litehtml::tchar_t* name,
                                    const litehtml::tchar_t* def = nullptr) const override {
    if (style_hidden_ && name && std::strcmp(name, "style") == 0) return def;
    return Base::get_attr(name, def);
  }

  void parse_attributes() override {
    forget();
    Base::parse_attributes();
    forget();
  }

  void apply_stylesheet(const litehtml::css& stylesheet) override {
    forget();
    Base::apply_stylesheet(stylesheet);
    forget();
  }

  void add_style(const litehtml::tstring& style, const litehtml::tstring& baseurl) override {
    forget();
    // The engine reads the rule's text with its base address, empty or not.
    if (const litehtml::style* declared = styles_.find_or_read(style.c_str(), baseurl.c_str())) {
      this->m_style.combine(*declared);
    } else {
      Base::add_style(style, baseurl);
    }
    forget();
  }

  void refresh_styles() override {
    ++memo_->generation;
    Base::refresh_styles();
    ++memo_->generation;
  }

  // The engine prepares the page's elements once they are styled (a
  // table's grid of cells): content left unstyled waits until it is.
  void init() override {
    if (!deferred_) Base::init();
  }

  const std::type_info& engine_class() const override { return typeid(Base); }

  // The engine's fonts know no letter spacing: a spaced text gets a face of
  // its own, its family with the spacing after it (see spaced_font_face),
  // which the container reads back.
  void init_font() override {
    std::string face;
    const litehtml::tchar_t* spacing =
        memo_->browser_layout ? this->get_style_property("letter-spacing", true, nullptr) : nullptr;
    if (spacing) {
      face = spaced_font_face(this->get_style_property("font-family", true, "inherit"), spacing);
    }
    // A size with a fraction is told to the host in the face (see
    // sized_font_face): the engine would make the font of its whole pixels.
    const std::optional<double> exact = memo_->browser_layout ? declared_font_size() : std::nullopt;
    if (exact && *exact != std::floor(*exact)) {
      if (face.empty()) face = this->get_style_property("font-family", true, "inherit");
      face = sized_font_face(face, *exact);
    }
    if (face.empty()) {
      Base::init_font();
    } else {
      spaced_face_ = &face;
      struct Reset {
        const std::string*& face;
        ~Reset() { face = nullptr; }
      } reset{spaced_face_};
      Base::init_font();
    }
    const double rounded = this->m_font_size;
    // Beyond a pixel apart the engine bounded the size or read it in a way
    // of its own: its size stands.
    const double wanted = exact.value_or(rounded);
    exact_font_size_ = std::abs(wanted - rounded) < 1.0 ? wanted : rounded;
  }

  double exact_font_size() const override { return exact_font_size_ > 0 ? exact_font_size_ : this->m_font_size; }

  // What a browser's layout adds to the engine's (browser_layout.h).
  int render(int x, int y, int max_width, bool second_pass) override {
    if (!memo_->browser_layout) return Base::render(x, y, max_width, second_pass);
    return render_as_browser(*this, x, y, max_width, second_pass,
                             [this](int x_, int y_, int w, bool pass) { return Base::render(x_, y_, w, pass); });
  }

  int place_element(const litehtml::element::ptr& el, int max_width) override {
    if (!memo_->browser_layout) return Base::place_element(el, max_width);
    return place_as_browser(*this, el, max_width, this->left_lack + this->right_lack, memo_->quirks,
                            [this](const litehtml::element::ptr& e, int w) { return Base::place_element(e, w); });
  }

  void calc_outlines(int parent_width) override {
    Base::calc_outlines(parent_width);
    if (!memo_->browser_layout) return;
    collapse_first_child_margin(*this, parent_width);
    keep_side_fractions();
    halve_collapsed_table_sides();
  }

  void draw_children(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip, litehtml::draw_flag flag,
                     int zindex) override {
    const DrawDirection direction(memo_->browser_layout && right_to_left(*this));
    Base::draw_children(hdc, x, y, clip, flag, zindex);
    if (borders_over_cells_ && flag == litehtml::draw_block) draw_borders_over_cells(hdc, x, y);
  }

  void draw_background(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override {
    if (!borders_over_cells_) return Base::draw_background(hdc, x, y, clip);
    // The background alone: the borders come over the cells.
    const litehtml::css_borders own = this->m_css_borders;
    for (litehtml::css_border* side : {&this->m_css_borders.left, &this->m_css_borders.right, &this->m_css_borders.top,
                                       &this->m_css_borders.bottom})
      side->style = litehtml::border_style_none;
    Base::draw_background(hdc, x, y, clip);
    this->m_css_borders = own;
  }

  void restyle() override {
    const std::shared_ptr<litehtml::document> doc = this->get_document();
    // The styling below registers the tables of the content with the
    // document again; only content styled for the first time has them
    // completed. The document's list is given back as it was.
    litehtml::elements_vector registered;
    if (doc) registered.swap((*doc).*member(TabularElements{}));
    struct GiveBack {
      litehtml::document* doc;
      litehtml::elements_vector& list;
      ~GiveBack() {
        if (doc) ((*doc).*member(TabularElements{})).swap(list);
      }
    } give_back{doc.get(), registered};
    const bool first = std::exchange(deferred_, false);
    // The engine's refresh of an element, for this element alone: its
    // children are not cleared, so that what their own attributes gave
    // them (a font colour, a cell's background) stays.
    ++memo_->generation;
    this->m_style.clear();
    for (const auto& used : this->m_used_styles) {
      used->m_used = false;
      const litehtml::css_selector& rule = *used->m_selector;
      if (!rule.is_media_valid()) continue;
      const int match = this->select(rule, false);
      if (match == litehtml::select_no_match) continue;
      if ((match & litehtml::select_match_pseudo_class) != 0 && this->select(rule, true) == litehtml::select_no_match)
        continue;
      if ((match & (litehtml::select_match_with_before | litehtml::select_match_with_after)) != 0) continue;
      add_style(rule.m_style, rule.m_baseurl);
      used->m_used = true;
    }
    // The style attribute, then the element's values and its descendants'.
    parse_styles(false);
    if (first && doc) {
      ((*doc).*member(FixTables{}))();
      Base::init();
    }
    ++memo_->generation;
  }

 private:
  struct Entry {
    std::uint16_t id;
    const litehtml::tchar_t* value;  // null: no element up to the root sets it
  };

  // The font size with its fraction, read as the engine reads the rounded
  // one: none of its own is the parent's; none for a keyword or a unit
  // the engine reads in a way of its own.
  std::optional<double> declared_font_size() const {
    const double inherited = inherited_font_size(*this);
    const litehtml::tchar_t* text = this->get_style_property("font-size", false, nullptr);
    if (!text) return inherited;
    litehtml::css_length len;
    len.fromString(text, font_size_strings);
    if (len.is_predefined()) return std::nullopt;
    if (len.units() == litehtml::css_units_percentage) return inherited * len.val() / 100.0;
    return exact_pixels(text, inherited, inherited);
  }

  // What the engine rounded to whole pixels, as a browser keeps it: a
  // block's vertical margins in em (0.83 em of a 20-pixel heading) or of a
  // fractional size. Two siblings' margins collapse into the larger: the
  // gap they leave is rounded with what the gaps before lacked carried
  // over (StyleMemo::round_margin), the larger margin given it and the
  // other no more, so that a page of headings stands as far down as a
  // browser's, which keeps the fractions, instead of half a pixel lower at
  // each. A first child's top margin is rounded so alone. Pages of whole
  // pixels are left as they are.
  void keep_fractions() {
    if (!memo_->browser_layout) return;
    const auto doc = this->get_document();
    if (!doc) return;
    const litehtml::style_display d = this->m_display;
    if (d != litehtml::display_block && d != litehtml::display_list_item && d != litehtml::display_table) return;
    double root = 16;
    if (const litehtml::element::ptr r = doc->root())
      if (const auto* m = dynamic_cast<const MemoTag*>(r.get())) root = m->exact_font_size();
    const double size = exact_font_size();
    // A margin's exact pixels, or none when the engine's value is all there is.
    auto exact_of = [&](litehtml::css_length& len, const char* name) -> std::optional<double> {
      if (len.is_predefined() || len.units() != litehtml::css_units_px) return std::nullopt;
      return exact_pixels(this->get_style_property(name, false, nullptr), size, root).value_or(len.val());
    };
    const std::optional<double> top = exact_of(this->m_css_margins.top, "margin-top");
    const std::optional<double> bottom = exact_of(this->m_css_margins.bottom, "margin-bottom");
    auto fractional = [](double v) { return v != std::floor(v); };
    auto set = [](litehtml::css_length& len, double px) { len.set_value(static_cast<float>(px), litehtml::css_units_px); };

    MemoTag* sibling = nullptr;
    const litehtml::element::ptr parent = this->parent();
    auto* parent_memo = parent ? dynamic_cast<MemoTag*>(parent.get()) : nullptr;
    if (parent_memo)
      if (const litehtml::element::ptr last = parent_memo->last_block_child.lock())
        sibling = dynamic_cast<MemoTag*>(last.get());
    if (top) {
      const bool settle = sibling && sibling->bottom_margin && sibling->bottom_exact >= 0 && *top >= 0;
      if (settle && (fractional(*top) || fractional(sibling->bottom_exact))) {
        const double gap = std::max(*top, sibling->bottom_exact);
        const int kept = top_kept_ ? *top_kept_ : memo_->round_margin(gap);
        top_kept_ = kept;
        if (*top >= sibling->bottom_exact) {
          set(this->m_css_margins.top, kept);
          set(*sibling->bottom_margin, std::min<double>(std::lround(sibling->bottom_exact), kept));
        } else {
          set(*sibling->bottom_margin, kept);
          set(this->m_css_margins.top, std::min<double>(std::lround(*top), kept));
        }
      } else if (!settle && fractional(*top)) {
        const int kept = top_kept_ ? *top_kept_ : memo_->round_margin(*top);
        top_kept_ = kept;
        set(this->m_css_margins.top, kept);
      }
    }
    bottom_margin = nullptr;
    if (bottom) {
      // Rounded to the nearest until the next sibling settles it.
      if (fractional(*bottom)) set(this->m_css_margins.bottom, std::lround(*bottom));
      bottom_margin = &this->m_css_margins.bottom;
      bottom_exact = *bottom;
    }
    if (parent_memo) parent_memo->last_block_child = this->shared_from_this();

  }

  // A block's sides: its margin and padding in whole pixels, each rounded
  // with what its ancestors' and the side's pixels before it lack, so that
  // its content's edges stand where a browser's stand within half a pixel
  // (quotes nested in quotes, each 0.8 ex and 1 ex in, lost 0.4 pixel a
  // level, and their lines held words a browser's did not). The engine
  // places the block's children after it read its sides here.
  void keep_side_fractions() {
    left_lack = right_lack = 0;
    const litehtml::style_display d = this->m_display;
    if (d != litehtml::display_block && d != litehtml::display_list_item) return;
    const auto doc = this->get_document();
    if (!doc) return;
    double root = 16;
    if (const litehtml::element::ptr r = doc->root())
      if (const auto* m = dynamic_cast<const MemoTag*>(r.get())) root = m->exact_font_size();
    const double size = exact_font_size();
    const double x_height = this->m_font_metrics.x_height;
    const litehtml::element::ptr parent = this->parent();
    const auto* outer = parent ? dynamic_cast<const MemoTag*>(parent.get()) : nullptr;
    auto side = [&](double lack, int& margin, const litehtml::css_length& margin_len, const char* margin_name,
                    int& padding, const litehtml::css_length& padding_len, const char* padding_name) {
      auto fit = [&](int& px, const litehtml::css_length& len, const char* name) {
        if (len.is_predefined() || len.units() == litehtml::css_units_percentage) return;
        const auto exact = exact_pixels(this->get_style_property(name, false, nullptr), size, root, x_height);
        if (!exact) return;
        if (*exact != std::floor(*exact) || lack != 0) px = static_cast<int>(std::floor(*exact + lack + 0.5));
        lack += *exact - px;
      };
      fit(margin, margin_len, margin_name);
      fit(padding, padding_len, padding_name);
      return std::clamp(lack, -0.5, 0.5);
    };
    left_lack = side(outer ? outer->left_lack : 0, this->m_margins.left, this->m_css_margins.left, "margin-left",
                     this->m_padding.left, this->m_css_padding.left, "padding-left");
    right_lack = side(outer ? outer->right_lack : 0, this->m_margins.right, this->m_css_margins.right, "margin-right",
                      this->m_padding.right, this->m_css_padding.right, "padding-right");
  }

  // A table whose borders collapse holds half of its side borders, the
  // other halves standing outside its box: a 560-pixel receipt with a
  // 1-pixel border gives its columns 559 pixels, where the engine gave
  // them 558 and a line of the first column broke a word earlier. In whole
  // pixels the side the table starts from takes its half rounded up (the
  // left, or the right of a right-to-left table, whose cells a browser's
  // half pixel then leaves nearer) and the other what is left of the two
  // halves. Both borders are still drawn whole, over
  // the cells as a browser draws collapsed borders: a cell's background
  // would hide the part of a border that stands inside the cells.
  void halve_collapsed_table_sides() {
    borders_over_cells_ = false;
    if (this->m_display != litehtml::display_table && this->m_display != litehtml::display_inline_table) return;
    if (this->m_border_collapse != litehtml::border_collapse_collapse) return;
    const int left = this->m_borders.left, right = this->m_borders.right;
    const int halves = (left + right + 1) / 2;
    if (right_to_left(*this)) {
      this->m_borders.right = std::min((right + 1) / 2, halves);
      this->m_borders.left = halves - this->m_borders.right;
    } else {
      this->m_borders.left = std::min((left + 1) / 2, halves);
      this->m_borders.right = halves - this->m_borders.left;
    }
    borders_over_cells_ = this->m_borders.left != left || this->m_borders.right != right;
  }

  // The table's borders once its cells are drawn (see
  // halve_collapsed_table_sides), where the engine draws them with its
  // background.
  void draw_borders_over_cells(litehtml::uint_ptr hdc, int x, int y) {
    const std::shared_ptr<litehtml::document> doc = this->get_document();
    if (!doc) return;
    litehtml::position pos = this->m_pos;
    pos.x += x;
    pos.y += y;
    if (this->m_grid) {
      const int captions = this->m_grid->captions_height();
      pos.y += captions;
      pos.height -= captions;
    }
    litehtml::position border_box = pos;
    border_box += this->m_padding;
    border_box += this->m_borders;
    litehtml::borders drawn = this->m_css_borders;
    if (!drawn.is_visible()) return;
    drawn.radius = this->m_css_borders.radius.calc_percents(border_box.width, border_box.height);
    doc->container()->draw_borders(hdc, drawn, border_box, false);
  }

  void forget() const {
    entries_.clear();
    own_.clear();
    own_mask_ = 0;
    own_names_ = 0;
  }

  // The element's own declarations by name number, read from its map when
  // first asked (and again once a name the index has never seen comes).
  const litehtml::tchar_t* own_value(std::uint16_t id) const {
    const PropertyNames& names = names_;
    if (id >= own_names_) {
      own_.clear();
      own_mask_ = 0;
      for (const auto& [key, value] : this->m_style.*member(StyleProperties{})) {
        const std::uint16_t k = names.find(key);
        if (k == PropertyNames::kNone) continue;
        own_.push_back({k, value.m_value.c_str()});
        own_mask_ |= std::uint64_t{1} << (k & 63);
      }
      own_names_ = names.size();
    }
    // Most names asked are not declared on the element: one bit per name
    // number modulo 64 tells most of them apart without the list.
    if ((own_mask_ & (std::uint64_t{1} << (id & 63))) == 0) return nullptr;
    for (const Entry& e : own_) {
      if (e.id == id) return e.value;
    }
    return nullptr;
  }

  // The engine's own lookup: the element's declaration, or its parent's
  // answer when it has none (for an inherited property) or says `inherit`.
  const litehtml::tchar_t* own_or_parent(std::uint16_t id, const litehtml::tchar_t* name, bool inherited,
                                         const litehtml::tchar_t* def) const {
    const litehtml::tchar_t* ret = own_value(id);
    // The parent is locked only when it is asked: most answers are the
    // element's own or none.
    if ((ret && !litehtml::t_strcasecmp(ret, "inherit")) || (!ret && inherited)) {
      if (const litehtml::element::ptr parent = this->parent()) ret = parent->get_style_property(name, inherited, def);
    }
    return ret ? ret : def;
  }

  std::shared_ptr<StyleMemo> memo_;
  PropertyNames& names_;  // the memo's
  ParsedStyles& styles_;  // the memo's
  bool indexable_ = true;
  bool style_hidden_ = false;  // while the engine styles the element
  const std::string* spaced_face_ = nullptr;  // while the font is made
  bool deferred_ = false;      // the content is left unstyled until restyled
  bool borders_over_cells_ = false;  // a table's collapsed borders, halved
  double exact_font_size_ = 0;  // 0 until the font is made
  // The top margin's whole pixels as first given: restyling the block (a
  // pointer over a link) moves nothing.
  std::optional<int> top_kept_;
  mutable std::uint64_t generation_ = 0;
  mutable std::vector<Entry> entries_;
  mutable std::vector<Entry> own_;
  mutable std::uint64_t own_mask_ = 0;
  mutable std::size_t own_names_ = 0;
};

template <class Base>
std::shared_ptr<litehtml::element> make(const std::shared_ptr<litehtml::document>& doc,
                                        const std::shared_ptr<StyleMemo>& memo, bool deferred = false) {
  return std::make_shared<Memo<Base>>(doc, memo, deferred);
}

// The thread's table of names: the pages of one thread share it, and each
// holds it, so that it outlives them on a thread that ends first.
std::shared_ptr<PropertyNames> thread_property_names() {
  thread_local const std::shared_ptr<PropertyNames> names = std::make_shared<PropertyNames>();
  return names;
}

// The thread's style texts, held the same way.
std::shared_ptr<ParsedStyles> thread_parsed_styles() {
  thread_local const std::shared_ptr<ParsedStyles> styles = std::make_shared<ParsedStyles>();
  return styles;
}

}  // namespace

std::shared_ptr<litehtml::element> create_memo_element(const char* tag, const litehtml::string_map& attributes,
                                                       const std::shared_ptr<litehtml::document>& doc,
                                                       const std::shared_ptr<StyleMemo>& memo) {
  if (!tag || !memo) return nullptr;
  const std::string_view t(tag);
  // The engine's own table of classes, for the tags it treats apart. Those
  // that are not plain styled elements (style, script, title, link, base)
  // and list items, whose class the engine keeps to itself, are left to it.
  if (!memo->enabled) return nullptr;
  if (!memo->names) memo->names = thread_property_names();
  if (!memo->styles) {
    memo->styles = thread_parsed_styles();
    memo->styles->begin_page();
  }
  if (t == "style" || t == "script" || t == "title" || t == "link" || t == "base" || t == "li") return nullptr;
  if (t == "br") return make<litehtml::el_break>(doc, memo);
  if (t == "p") return make<litehtml::el_para>(doc, memo);
  if (t == "img") return make<litehtml::el_image>(doc, memo);
  if (t == "table") return make<litehtml::el_table>(doc, memo);
  if (t == "td" || t == "th") return make<litehtml::el_td>(doc, memo);
  if (t == "a") return make<litehtml::el_anchor>(doc, memo);
  if (t == "tr") return make<litehtml::el_tr>(doc, memo);
  if (t == "body") return make<litehtml::el_body>(doc, memo);
  if (t == "div") return make<litehtml::el_div>(doc, memo, memo->defer_content && memo->defer_content(t, attributes));
  if (t == "font") return make<litehtml::el_font>(doc, memo);
  return make<litehtml::html_tag>(doc, memo);
}

const std::type_info* engine_class_of(const litehtml::element& el) {
  const auto* m = dynamic_cast<const MemoTag*>(&el);
  return m ? &m->engine_class() : nullptr;
}

bool restyle_element(litehtml::element& el) {
  auto* m = dynamic_cast<MemoTag*>(&el);
  if (!m) return false;
  m->restyle();
  return true;
}

}  // namespace kelv::mailview::render
