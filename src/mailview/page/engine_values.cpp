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
          doc.set_attr(id, "style", next);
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
