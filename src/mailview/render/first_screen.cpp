#include "mailview/render/first_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "mailview/page/computed_style.h"
#include "mailview/page/inspect.h"

namespace kelv::mailview::render {
namespace {

// The bytes of markup the node and its content stand for, counted up to a
// little past `cap`.
std::size_t weight_of(const dom::Document& doc, dom::NodeId n, std::size_t cap,
                      const std::function<bool(dom::NodeId)>& empty) {
  std::size_t w = 0;
  std::vector<dom::NodeId> stack{n};
  while (!stack.empty() && w <= cap) {
    const dom::NodeId id = stack.back();
    stack.pop_back();
    const dom::Node& node = doc.node(id);
    if (node.kind != dom::NodeKind::Element) {
      w += node.data.size();
      continue;
    }
    w += 5 + 2 * node.data.size();
    for (const auto& a : node.attrs) w += 4 + a.name.size() + a.value.size();
    if (empty && empty(id)) continue;
    stack.insert(stack.end(), node.children.begin(), node.children.end());
  }
  return w;
}

bool container_tag(const dom::Document& doc, dom::NodeId n) {
  static constexpr std::array<std::string_view, 12> kTags = {"body",   "div",    "center", "blockquote",
                                                              "section", "article", "main",  "header",
                                                              "footer", "aside",  "nav",    "form"};
  if (!doc.is_element(n) || doc.node(n).ns != dom::Namespace::Html) return false;
  return std::find(kTags.begin(), kTags.end(), std::string_view(doc.local_name(n))) != kTags.end();
}

// A block whose children are stacked one under the other at its own width:
// what comes after one of them cannot move it.
bool plain_block(const page::ComputedStyles& styles, const dom::Document& doc, dom::NodeId n) {
  if (!container_tag(doc, n)) return false;
  // "other": none declared, so the block these elements are by default.
  if (const std::string d = styles.display(n); d != "block" && d != "other") return false;
  if (const auto f = styles.declared(n, "float"); f && *f != "none") return false;
  if (const auto p = styles.declared(n, "position"); p && *p != "static" && *p != "relative") return false;
  for (std::string_view prop : {"columns", "column-count", "column-width", "writing-mode"}) {
    if (styles.declared(n, prop)) return false;
  }
  return true;
}

// An element placed out of the flow can be drawn anywhere on the page,
// the first screen included, wherever it stands in the markup.
bool places_out_of_flow(const page::ComputedStyles& styles, const dom::Document& doc) {
  for (dom::NodeId id = 0; id < doc.node_count(); ++id) {
    if (!doc.is_element(id) || doc.parent(id) == dom::kNoNode) continue;
    const auto p = styles.declared(id, "position");
    if (p && (*p == "absolute" || *p == "fixed" || *p == "sticky")) return true;
  }
  return false;
}

}  // namespace

std::size_t first_screen_weight(float visible_bottom) {
  // About 12 bytes of markup per pixel of height covers a screen of text in
  // small print; a page of images or large type needs fewer.
  constexpr float kBytesPerPixel = 12;
  const float h = std::clamp(std::isfinite(visible_bottom) ? visible_bottom : 0.0f, 600.0f, 20000.0f);
  return static_cast<std::size_t>(h * kBytesPerPixel);
}

dom::NodeId first_screen_cut(const dom::Document& doc, std::size_t weight,
                             const std::function<bool(dom::NodeId)>& empty) {
  const dom::NodeId body = page::find_body(doc);
  // A page within twice the weight is laid out whole at once.
  if (body == dom::kNoNode || weight_of(doc, body, 2 * weight, empty) <= 2 * weight) return dom::kNoNode;
  const page::ComputedStyles styles(doc);
  if (places_out_of_flow(styles, doc)) return dom::kNoNode;
  dom::NodeId container = body;
  std::size_t left = weight;
  for (;;) {
    if (!plain_block(styles, doc, container) || (empty && empty(container))) return dom::kNoNode;
    dom::NodeId inner = dom::kNoNode;
    for (dom::NodeId c : doc.children(container)) {
      const std::size_t w = weight_of(doc, c, left, empty);
      if (w <= left) {
        left -= w;
        continue;
      }
      // The child that passes the weight: looked into when it is a plain
      // block too, else kept whole when it is not much longer than what is
      // left (a long table would make the beginning the whole page).
      if (container_tag(doc, c) && !(empty && empty(c))) {
        inner = c;
        break;
      }
      return weight_of(doc, c, weight, empty) <= weight ? c : dom::kNoNode;
    }
    if (inner == dom::kNoNode) return container;
    container = inner;
  }
}

}  // namespace kelv::mailview::render
