// A document's tree written out one node a line (kind, name, attributes in
// order, text), to compare two parses and show where they part.
#pragma once

#include <string>

#include "mailview/dom/document.h"

namespace kelv::mailview::dom {

inline std::string tree_dump(const Document& d) {
  std::string out;
  struct Frame {
    NodeId id;
    int depth;
  };
  std::vector<Frame> stack{{d.root(), 0}};
  while (!stack.empty()) {
    const auto [id, depth] = stack.back();
    stack.pop_back();
    const Node& n = d.node(id);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    switch (n.kind) {
      case NodeKind::Document: out += "#document"; break;
      case NodeKind::Doctype: out += "<!doctype " + n.text() + ">"; break;
      case NodeKind::Comment: out += "<!--" + n.text() + "-->"; break;
      case NodeKind::Text: out += "\"" + n.text() + "\""; break;
      case NodeKind::Element:
        out += "<" + std::string(n.ns == Namespace::Html ? "" : n.ns == Namespace::Svg ? "svg " : "math ") + n.name();
        for (const auto& a : n.attrs) out += " " + a.name + "=\"" + a.value + "\"";
        out += ">";
        break;
    }
    out += '\n';
    for (auto it = n.children.rbegin(); it != n.children.rend(); ++it) stack.push_back({*it, depth + 1});
  }
  return out;
}

}  // namespace kelv::mailview::dom
