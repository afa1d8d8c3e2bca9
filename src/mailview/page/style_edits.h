// Reading presentational attributes and writing style declarations, shared
// by the passes that turn old mail's attributes and table rules into styles.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailview/dom/document.h"

namespace kelv::mailview::page {

// A style attribute to write once a walk over the page is over.
struct StyleEdit {
  dom::NodeId node;
  std::string style;
};

// The attribute of that local name (any namespace), trimmed; blank counts as absent.
std::optional<std::string> local_attribute(const dom::Document& doc, dom::NodeId el, std::string_view name);

// The declarations joined by ';', followed by the element's own style when it
// has one, so that its own declarations win where both set a property.
std::string declarations_before_own_style(const dom::Document& doc, dom::NodeId el,
                                          const std::vector<std::string>& declarations);

}  // namespace kelv::mailview::page
