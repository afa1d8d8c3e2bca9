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

#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kelv::mailview::render {
namespace {

// Property names live as long as the thread: an entry keeps its name here,
// never the caller's pointer. The engine asks for a few dozen names.
const char* interned(std::string_view name) {
  thread_local std::deque<std::string> storage;
  thread_local std::unordered_set<std::string_view> names;
  if (auto it = names.find(name); it != names.end()) return it->data();
  const std::string& kept = storage.emplace_back(name);
  names.insert(kept);
  return kept.c_str();
}

class MemoTag {
 public:
  virtual ~MemoTag() = default;
  virtual const std::type_info& engine_class() const = 0;
};

template <class Base>
class Memo final : public Base, public MemoTag {
 public:
  Memo(const std::shared_ptr<litehtml::document>& doc, std::shared_ptr<StyleMemo> memo)
      : Base(doc), memo_(std::move(memo)) {}

  const litehtml::tchar_t* get_style_property(const litehtml::tchar_t* name, bool inherited,
                                              const litehtml::tchar_t* def) const override {
    if (!inherited || !name || !memo_->active) return Base::get_style_property(name, inherited, def);
    if (generation_ != memo_->generation) {
      entries_.clear();
      generation_ = memo_->generation;
    }
    const std::size_t len = std::strlen(name);
    for (const Entry& e : entries_) {
      if (e.len == len && std::memcmp(e.name, name, len) == 0) return e.value ? e.value : def;
    }
    // The engine's own answer with no default: what the walk found, or
    // null; the parent answers from what it remembers.
    const litehtml::tchar_t* found = Base::get_style_property(name, true, nullptr);
    entries_.push_back({interned(std::string_view(name, len)), len, found});
    return found ? found : def;
  }

  void parse_styles(bool is_reparse) override {
    // The root is styled once the style maps are filled: from then on the
    // page's answers may be kept.
    if (!this->have_parent()) memo_->active = true;
    // The element's own map takes its style attribute now: what was asked
    // of it before no longer holds.
    entries_.clear();
    Base::parse_styles(is_reparse);
  }

  void refresh_styles() override {
    ++memo_->generation;
    Base::refresh_styles();
    ++memo_->generation;
  }

  const std::type_info& engine_class() const override { return typeid(Base); }

 private:
  struct Entry {
    const char* name;
    std::size_t len;
    const litehtml::tchar_t* value;  // null: no element up to the root sets it
  };
  std::shared_ptr<StyleMemo> memo_;
  mutable std::uint64_t generation_ = 0;
  mutable std::vector<Entry> entries_;
};

template <class Base>
std::shared_ptr<litehtml::element> make(const std::shared_ptr<litehtml::document>& doc,
                                        const std::shared_ptr<StyleMemo>& memo) {
  return std::make_shared<Memo<Base>>(doc, memo);
}

}  // namespace

std::shared_ptr<litehtml::element> create_memo_element(const char* tag, const std::shared_ptr<litehtml::document>& doc,
                                                       const std::shared_ptr<StyleMemo>& memo) {
  if (!tag || !memo) return nullptr;
  const std::string_view t(tag);
  // The engine's own table of classes, for the tags it treats apart. Those
  // that are not plain styled elements (style, script, title, link, base)
  // and list items, whose class the engine keeps to itself, are left to it.
  if (!memo->enabled) return nullptr;
  if (t == "style" || t == "script" || t == "title" || t == "link" || t == "base" || t == "li") return nullptr;
  if (t == "br") return make<litehtml::el_break>(doc, memo);
  if (t == "p") return make<litehtml::el_para>(doc, memo);
  if (t == "img") return make<litehtml::el_image>(doc, memo);
  if (t == "table") return make<litehtml::el_table>(doc, memo);
  if (t == "td" || t == "th") return make<litehtml::el_td>(doc, memo);
  if (t == "a") return make<litehtml::el_anchor>(doc, memo);
  if (t == "tr") return make<litehtml::el_tr>(doc, memo);
  if (t == "body") return make<litehtml::el_body>(doc, memo);
  if (t == "div") return make<litehtml::el_div>(doc, memo);
  if (t == "font") return make<litehtml::el_font>(doc, memo);
  return make<litehtml::html_tag>(doc, memo);
}

const std::type_info* engine_class_of(const litehtml::element& el) {
  const auto* m = dynamic_cast<const MemoTag*>(&el);
  return m ? &m->engine_class() : nullptr;
}

}  // namespace kelv::mailview::render
