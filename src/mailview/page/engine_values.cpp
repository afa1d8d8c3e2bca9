#include "mailview/page/engine_values.h"

#include <array>
#include <utility>

#include "core/mail/text/header_text.h"

namespace kelv::mailview::page {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 2> kRewrites = {{
    {"xxx-large", "3em"},
    {"system-ui", "sans-serif"},
}};

bool word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string rewrite_engine_css_values(std::string_view css) {
  std::string out;
  out.reserve(css.size());
  std::size_t i = 0;
  while (i < css.size()) {
    bool replaced = false;
    if (i == 0 || !word_char(css[i - 1])) {
      for (const auto& [from, to] : kRewrites) {
        if (css.size() - i >= from.size() &&
            core::mail::text::ascii_iequals(css.substr(i, from.size()), from) &&
            (i + from.size() == css.size() || !word_char(css[i + from.size()]))) {
          out.append(to);
          i += from.size();
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(css[i++]);
  }
  return out;
}

std::size_t rewrite_engine_values(dom::Document& doc) {
  std::size_t changed = 0;
  for (dom::NodeId id : doc.descendants_preorder(doc.root())) {
    if (doc.is_element(id)) {
      if (auto style = doc.attr(id, "style")) {
        std::string next = rewrite_engine_css_values(*style);
        if (next != *style) {
          doc.set_element_attribute(id, "style", next);
          ++changed;
        }
      }
    } else if (doc.is_text(id) && doc.is_element(doc.parent(id)) && doc.is(doc.parent(id), "style")) {
      std::string next = rewrite_engine_css_values(doc.text(id));
      if (next != doc.text(id)) {
        doc.set_text(id, std::move(next));
        ++changed;
      }
    }
  }
  return changed;
}

}  // namespace kelv::mailview::page

namespace kelv::mailview::page {
namespace {

bool blank_text(const dom::Document& doc, dom::NodeId n) {
  return doc.is_text(n) && doc.text(n).find_first_not_of(" \t\r\n\f") == std::string::npos;
}

// The sibling before `n` that shows something, or none.
dom::NodeId shown_before(const dom::Document& doc, dom::NodeId n) {
  dom::NodeId p = doc.previous_sibling(n);
  while (p != dom::kNoNode && (blank_text(doc, p) || doc.kind(p) == dom::NodeKind::Comment)) p = doc.previous_sibling(p);
  return p;
}

}  // namespace

std::size_t keep_empty_lines(dom::Document& doc) {
  std::vector<dom::NodeId> breaks;
  for (dom::NodeId n : doc.descendants_preorder(doc.root())) {
    if (!doc.is(n, "br")) continue;
    const dom::NodeId before = shown_before(doc, n);
    // A break right after another one, or first in its parent with nothing
    // shown before it: the line it ends is empty.
    if ((before != dom::kNoNode && doc.is(before, "br")) || before == dom::kNoNode) breaks.push_back(n);
  }
  for (dom::NodeId n : breaks) doc.insert_before(n, doc.create_text("\u200B"));
  return breaks.size();
}

}  // namespace kelv::mailview::page
