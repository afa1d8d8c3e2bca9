// Element names and node makers that the parsers and the serialiser share.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "mailview/dom/document.h"

namespace kelv::mailview::dom::detail {

// Looked up for every tag and text of a page: by length, each name compared
// whole (a comparison of a known short length is a few instructions).
inline bool is_void(std::string_view n) {
  switch (n.size()) {
    case 2: return n == "br" || n == "hr";
    case 3: return n == "col" || n == "img" || n == "wbr";
    case 4: return n == "area" || n == "base" || n == "link" || n == "meta";
    case 5: return n == "embed" || n == "frame" || n == "input" || n == "param" || n == "track";
    case 6: return n == "keygen" || n == "source";
    case 7: return n == "bgsound";
    case 8: return n == "basefont";
    default: return false;
  }
}

// Elements whose content is raw text.
inline bool is_raw_text(std::string_view n) {
  switch (n.size()) {
    case 3: return n == "xmp";
    case 5: return n == "style";
    case 6: return n == "script" || n == "iframe";
    case 7: return n == "noembed";
    case 8: return n == "noframes" || n == "noscript";
    case 9: return n == "plaintext";
    default: return false;
  }
}

inline Node make_node(NodeKind kind, std::string text = {}) {
  Node n;
  n.kind = kind;
  n.data = std::move(text);
  return n;
}

inline Node make_element(Namespace ns, std::string name) {
  Node n;
  n.ns = ns;
  n.data = std::move(name);
  return n;
}

}  // namespace kelv::mailview::dom::detail
