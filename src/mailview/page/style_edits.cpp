/*
 * Reads one attribute of an element or builds a new style text for it; the document stays
 * unchanged, so the caller writes the result back.
 */
#include "mailview/page/style_edits.h"

#include "base/text/unicode.h"

namespace kelv::mailview::page {

namespace text = base::text;

std::optional<std::string> local_attribute(const dom::Document& doc, dom::NodeId el, std::string_view name) {
  for (const auto& a : doc.node(el).attrs) {
    const auto colon = a.name.find(':');
    // Cut after the first colon: "v:width" is compared as "width".
    const std::string_view local = colon == std::string::npos ? std::string_view(a.name)
                                                              : std::string_view(a.name).substr(colon + 1);
    if (local != name) continue;
    const std::string_view v = text::trim_unicode_space(a.value);
    // The first match decides: a blank one ends the search even if a later attribute shares its
    // local name.
    if (v.empty()) return std::nullopt;
    return std::string(v);
  }
  return std::nullopt;
}

std::string declarations_before_own_style(const dom::Document& doc, dom::NodeId el,
                                          const std::vector<std::string>& declarations) {
  std::string style;
  for (std::size_t i = 0; i < declarations.size(); ++i) {
    if (i) style += ';';
    style += declarations[i];
  }
  if (auto existing = doc.attr(el, "style")) {
    const std::string_view t = text::trim_unicode_space(*existing);
    // " color:red " after "width:100%" gives "width:100%;color:red"; a blank style adds no
    // separator.
    if (!t.empty()) {
      style += ';';
      style += t;
    }
  }
  return style;
}

}  // namespace kelv::mailview::page
