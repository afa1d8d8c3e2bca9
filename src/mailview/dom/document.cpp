#include "mailview/dom/document.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

#include <gumbo.h>

#include "core/mail/text/header_text.h"
#include "mailview/dom/common_parse.h"

namespace kelv::mailview::dom {

namespace text = core::mail::text;

namespace {

// Looked up for every tag and text of a page: by length, each name compared
// whole (a comparison of a known short length is a few instructions).
bool is_void(std::string_view n) {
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
bool is_raw_text(std::string_view n) {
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

std::string element_name(const GumboElement& el) {
  if (el.tag != GUMBO_TAG_UNKNOWN) {
    if (el.tag_namespace == GUMBO_NAMESPACE_SVG) {
      if (const char* fixed = gumbo_normalize_svg_tagname(&el.original_tag)) return fixed;
    }
    return gumbo_normalized_tagname(el.tag);
  }
  GumboStringPiece piece = el.original_tag;
  gumbo_tag_from_original_text(&piece);
  std::string name(piece.data ? std::string_view(piece.data, piece.length) : std::string_view{});
  // The original text of an end-tag-less element may carry attributes.
  auto cut = name.find_first_of(" \t\n\f\r/>");
  if (cut != std::string::npos) name.resize(cut);
  return el.tag_namespace == GUMBO_NAMESPACE_HTML ? text::ascii_lower(name) : name;
}

Namespace to_ns(GumboNamespaceEnum ns) {
  switch (ns) {
    case GUMBO_NAMESPACE_SVG: return Namespace::Svg;
    case GUMBO_NAMESPACE_MATHML: return Namespace::MathMl;
    default: return Namespace::Html;
  }
}

// The bytes escape_into stops at, one table for text and one for attribute
// values (which escape '"' as well).
constexpr std::array<bool, 256> escape_bytes(bool attribute) {
  std::array<bool, 256> t{};
  for (unsigned char c : {'&', '<', '>', '\xC2'}) t[c] = true;
  t['"'] = attribute;
  return t;
}
constexpr std::array<bool, 256> kTextEscapes = escape_bytes(false), kAttributeEscapes = escape_bytes(true);

void escape_into(std::string_view s, bool attribute, std::string& out) {
  const std::array<bool, 256>& stops = attribute ? kAttributeEscapes : kTextEscapes;
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* run = begin;  // start of the characters copied as they are
  for (const char* p = begin; p < end; ++p) {
    if (!stops[static_cast<unsigned char>(*p)]) continue;
    std::string_view with;
    switch (*p) {
      case '&': with = "&amp;"; break;
      case '<': with = "&lt;"; break;
      case '>': with = "&gt;"; break;
      case '"': with = "&quot;"; break;
      default:  // 0xC2: a no-break space when 0xA0 follows
        if (p + 1 == end || p[1] != '\xA0') continue;
        with = "&nbsp;";
    }
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(with);
    if (*p == '\xC2') ++p;
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The HTML5 tree builder walks its stack of open elements for nearly every
// start tag, so a document nested thousands deep costs time quadratic in its
// size. Before parsing, start tags beyond `max_open` unclosed ones are cut
// out of the text (with as many of the end tags that follow), which keeps
// the parser's stack, and so its work per tag, bounded. Text is never cut.
// Returns nothing when no tag is cut (the text is then used as it is).
std::optional<std::string> bound_nesting(std::string_view html, std::size_t max_open) {
  // The text is copied only from the first cut on.
  std::string out;
  bool copying = false;
  auto keep = [&](std::string_view part) {
    if (copying) out.append(part);
  };
  std::size_t open = 0, dropped = 0;
  std::size_t i = 0;
  // The next `c` from `from` on, or npos: the first bytes read here one by
  // one, as most tags and texts are shorter than the call to the library's
  // search, which reads the rest.
  auto find_byte = [&](char c, std::size_t from) {
    const std::size_t near = std::min(html.size(), from + 16);
    for (std::size_t k = from; k < near; ++k)
      if (html[k] == c) return k;
    return near < html.size() ? html.find(c, near) : std::string_view::npos;
  };
  auto tag_name_end = [&](std::size_t from) {
    std::size_t e = from;
    while (e < html.size() && html[e] != '>' && html[e] != '/' && html[e] != ' ' && html[e] != '\t' &&
           html[e] != '\n' && html[e] != '\r' && html[e] != '\f')
      ++e;
    return e;
  };
  while (i < html.size()) {
    const std::size_t lt = find_byte('<', i);
    if (lt == std::string_view::npos || lt + 1 >= html.size()) {
      keep(html.substr(i));
      break;
    }
    keep(html.substr(i, lt - i));
    i = lt;
    if (lt + 3 < html.size() && html[lt + 1] == '!' && html[lt + 2] == '-' && html[lt + 3] == '-') {
      std::size_t end = html.find("-->", lt + 4);
      end = end == std::string_view::npos ? html.size() : end + 3;
      keep(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    const bool closing = html[lt + 1] == '/';
    const std::size_t name_at = lt + (closing ? 2 : 1);
    if (name_at >= html.size() || !is_ascii_alpha(html[name_at])) {
      keep("<");
      i = lt + 1;
      continue;
    }
    if (closing) {
      // Only where it ends matters (its name holds no '>').
      std::size_t gt = find_byte('>', name_at);
      gt = gt == std::string_view::npos ? html.size() : gt + 1;
      if (dropped > 0) {
        --dropped;
      } else {
        if (open > 0) --open;
        keep(html.substr(lt, gt - lt));
      }
      i = gt;
      continue;
    }
    const std::size_t name_end = tag_name_end(name_at);
    std::array<char, 16> lowered{};
    const std::size_t name_size = name_end - name_at;
    for (std::size_t k = 0; k < std::min(name_size, lowered.size()); ++k)
      lowered[k] = (html[name_at + k] >= 'A' && html[name_at + k] <= 'Z') ? static_cast<char>(html[name_at + k] + 32)
                                                                          : html[name_at + k];
    // Longer names are none of those looked for below.
    const std::string_view name = name_size <= lowered.size() ? std::string_view(lowered.data(), name_size) : "-";
    std::size_t gt = find_byte('>', name_end);
    gt = gt == std::string_view::npos ? html.size() : gt + 1;
    const std::string_view tag = html.substr(lt, gt - lt);
    const bool self_closing = tag.size() >= 2 && tag[tag.size() - 2] == '/';
    if (is_raw_text(name) || name == "title" || name == "textarea") {
      // Copied with its raw content up to its own end tag.
      std::size_t end = gt;
      for (;;) {
        end = html.find("</", end);
        if (end == std::string_view::npos) {
          end = html.size();
          break;
        }
        if (text::ascii_iequals(html.substr(end + 2, name.size()), name)) break;
        end += 2;
      }
      keep(html.substr(lt, end - lt));
      i = end;
      continue;
    }
    if (is_void(name) || self_closing) {
      keep(tag);
    } else if (open >= max_open) {
      if (!copying) {
        copying = true;
        out.reserve(html.size());
        out.assign(html.substr(0, lt));
      }
      ++dropped;
    } else {
      ++open;
      keep(tag);
    }
    i = gt;
  }
  if (!copying) return std::nullopt;
  return out;
}

Node make_node(NodeKind kind, std::string text = {}) {
  Node n;
  n.kind = kind;
  n.data = std::move(text);
  return n;
}

Node make_element(Namespace ns, std::string name) {
  Node n;
  n.ns = ns;
  n.data = std::move(name);
  return n;
}

}  // namespace

Document::Document() : lists_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {
  add(make_node(NodeKind::Document));
  const NodeId html = create_element("html");
  append_child(root(), html);
  append_child(html, create_element("head"));
  append_child(html, create_element("body"));
}

// Swapped whole: the lists go with the nodes kept in them, and this
// document's old nodes die with the other before its old lists.
Document& Document::operator=(Document&& other) noexcept {
  std::swap(lists_, other.lists_);
  std::swap(nodes_, other.nodes_);
  std::swap(truncated_, other.truncated_);
  return *this;
}

Document::Document(const Document& other)
    : lists_(std::make_unique<std::pmr::monotonic_buffer_resource>()), truncated_(other.truncated_) {
  nodes_.reserve(other.nodes_.size());
  for (const Node& n : other.nodes_) {
    Node& slot = nodes_.emplace_back();
    slot.kind = n.kind;
    slot.ns = n.ns;
    slot.parent = n.parent;
    slot.data = n.data;
    slot.attrs = n.attrs;
    slot.children.assign(n.children, lists());
  }
}

Document& Document::operator=(const Document& other) {
  if (this != &other) *this = Document(other);
  return *this;
}

std::pmr::monotonic_buffer_resource* Document::lists() {
  if (!lists_) lists_ = std::make_unique<std::pmr::monotonic_buffer_resource>();
  return lists_.get();
}

NodeId Document::add(Node n) {
  nodes_.push_back(std::move(n));
  return static_cast<NodeId>(nodes_.size() - 1);
}

namespace {

// Parsing always yields html with head and body; a truncated parse may
// have stopped before body, so make sure of it.
void ensure_html_and_body(Document& doc) {
  NodeId html_el = doc.html_element();
  if (html_el == kNoNode) {
    html_el = doc.create_element("html");
    doc.append_child(doc.root(), html_el);
  }
  bool has_body = false;
  for (NodeId c : doc.children(html_el)) has_body = has_body || doc.is(c, "body") || doc.is(c, "frameset");
  if (!has_body) doc.append_child(html_el, doc.create_element("body"));
}

// The number of '<' in `s`, eight bytes at a time: tags sit a few bytes
// apart, too close for a search per tag. The bytes found are summed in
// the eight lanes of a word (each under 256: added up every 255 words): the
// baseline x86-64 target has no instruction counting the bits of a word,
// and the library call standing in for it costs more than the count.
std::size_t count_tag_openers(std::string_view s) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr std::uint64_t kLt = kOnes * static_cast<unsigned char>('<');
  // The eight lanes added up: their sum lands in the top byte.
  const auto lane_sum = [](std::uint64_t lanes) {
    return static_cast<std::size_t>(((lanes & 0x00FF00FF00FF00FFULL) + ((lanes >> 8) & 0x00FF00FF00FF00FFULL)) *
                                        0x0001000100010001ULL >>
                                    48);
  };
  std::size_t n = 0, i = 0;
  while (i + 8 <= s.size()) {
    std::uint64_t lanes = 0;
    for (int k = 0; k < 255 && i + 8 <= s.size(); ++k, i += 8) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      const std::uint64_t x = w ^ kLt;  // zero where '<' stands
      // 1 in each byte where x is zero, with no carry between bytes.
      lanes += (~(((x & kLow7) + kLow7) | x | kLow7)) >> 7;
    }
    n += lane_sum(lanes);
  }
  for (; i < s.size(); ++i) n += s[i] == '<' ? 1 : 0;
  return n;
}

// The input as both parsers see it: with its nesting bounded. Only a text
// with that many tags can nest that deep.
std::string_view bounded_input(std::string_view html, const ParseLimits& limits, std::string& storage,
                               std::size_t* tags = nullptr) {
  const std::size_t lts = count_tag_openers(html);
  if (tags) *tags = lts;
  if (lts <= limits.max_depth) return html;
  auto bounded = bound_nesting(html, limits.max_depth);
  if (!bounded) return html;
  storage = std::move(*bounded);
  return storage;
}

}  // namespace

Document Document::library_parse(std::string_view html, const ParseLimits& limits) {
  Document doc;
  doc.nodes_.clear();
  doc.add(make_node(NodeKind::Document));

  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the error list is not used; do not let hostile input grow it
  GumboOutput* output = gumbo_parse_with_options(&options, html.data(), html.size());

  // Iterative walk: a hostile document may be nested far deeper than any
  // stack would allow.
  struct Frame {
    const GumboNode* node;
    std::size_t next_child;
    NodeId into;       // where this node's children go
    std::size_t depth;  // depth of `into`
  };
  std::vector<Frame> stack;
  stack.push_back({output->document, 0, doc.root(), 0});
  while (!stack.empty()) {
    Frame& f = stack.back();
    const GumboVector* kids = nullptr;
    if (f.node->type == GUMBO_NODE_DOCUMENT) {
      kids = &f.node->v.document.children;
    } else if (f.node->type == GUMBO_NODE_ELEMENT || f.node->type == GUMBO_NODE_TEMPLATE) {
      kids = &f.node->v.element.children;
    }
    if (!kids || f.next_child >= kids->length) {
      stack.pop_back();
      continue;
    }
    const auto* child = static_cast<const GumboNode*>(kids->data[f.next_child++]);
    const NodeId into = f.into;
    const std::size_t depth = f.depth;
    if (doc.nodes_.size() >= limits.max_nodes) {
      doc.truncated_ = true;
      break;
    }
    switch (child->type) {
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboElement& el = child->v.element;
        if (depth >= limits.max_depth) {
          // Too deep: the element itself is dropped, its content flattened
          // into the deepest element allowed.
          stack.push_back({child, 0, into, depth});
          break;
        }
        Node n = make_element(to_ns(el.tag_namespace), element_name(el));
        for (unsigned i = 0; i < el.attributes.length; ++i) {
          const auto* a = static_cast<const GumboAttribute*>(el.attributes.data[i]);
          std::string name = a->name;
          switch (a->attr_namespace) {
            case GUMBO_ATTR_NAMESPACE_XLINK: name = "xlink:" + name; break;
            case GUMBO_ATTR_NAMESPACE_XML: name = "xml:" + name; break;
            case GUMBO_ATTR_NAMESPACE_XMLNS: name = name == "xmlns" ? name : "xmlns:" + name; break;
            default: break;
          }
          n.attrs.push_back({std::move(name), a->value});
        }
        const NodeId id = doc.add(std::move(n));
        doc.nodes_[id].parent = into;
        doc.nodes_[into].children.push_back(id, doc.lists());
        stack.push_back({child, 0, id, depth + 1});
        break;
      }
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        std::string_view t = child->v.text.text;
        // Adjacent text (possible after flattening) is joined, as a parser would.
        auto& siblings = doc.nodes_[into].children;
        if (!siblings.empty() && doc.nodes_[siblings.back()].kind == NodeKind::Text) {
          doc.nodes_[siblings.back()].data += t;
        } else {
          const NodeId id = doc.add(make_node(NodeKind::Text, std::string(t)));
          doc.nodes_[id].parent = into;
          doc.nodes_[into].children.push_back(id, doc.lists());
        }
        break;
      }
      case GUMBO_NODE_COMMENT: {
        const NodeId id = doc.add(make_node(NodeKind::Comment, child->v.text.text));
        doc.nodes_[id].parent = into;
        doc.nodes_[into].children.push_back(id, doc.lists());
        break;
      }
      default: break;
    }
  }
  if (output->document->v.document.has_doctype) {
    const NodeId id = doc.add(make_node(NodeKind::Doctype, output->document->v.document.name));
    doc.nodes_[id].parent = doc.root();
    doc.nodes_[doc.root()].children.insert(0, id, doc.lists());
  }
  gumbo_destroy_output(&options, output);

  ensure_html_and_body(doc);
  return doc;
}

Document Document::parse(std::string_view html, const ParseLimits& limits) {
  std::string storage;
  std::size_t tags = 0;
  const std::string_view input = bounded_input(html, limits, storage, &tags);
  Document doc;
  doc.nodes_.clear();
  // About one text beside each element.
  doc.nodes_.reserve(std::min(limits.max_nodes, 2 * tags + 8));
  // An element for every two tags, each list with room for six ids.
  doc.lists_ = std::make_unique<std::pmr::monotonic_buffer_resource>(
      std::min(limits.max_nodes, tags + 8) / 2 * 6 * sizeof(NodeId));
  doc.add(make_node(NodeKind::Document));
  if (detail::parse_common(input, limits, doc)) {
    ensure_html_and_body(doc);
    return doc;
  }
  return library_parse(input, limits);
}

Document Document::parse_with_library(std::string_view html, const ParseLimits& limits) {
  std::string storage;
  return library_parse(bounded_input(html, limits, storage), limits);
}

std::optional<Document> Document::parse_common_markup(std::string_view html, const ParseLimits& limits) {
  std::string storage;
  const std::string_view input = bounded_input(html, limits, storage);
  Document doc;
  doc.nodes_.clear();
  doc.add(make_node(NodeKind::Document));
  if (!detail::parse_common(input, limits, doc)) return std::nullopt;
  ensure_html_and_body(doc);
  return doc;
}

NodeId Document::html_element() const {
  for (NodeId c : nodes_[root()].children)
    if (is(c, "html")) return c;
  return kNoNode;
}

bool Document::is(NodeId id, std::string_view local_name) const {
  if (id == kNoNode) return false;
  const Node& n = nodes_[id];
  return n.kind == NodeKind::Element && n.ns == Namespace::Html && n.data == local_name;
}

std::optional<std::string_view> Document::attr(NodeId id, std::string_view name) const {
  for (const auto& a : nodes_[id].attrs)
    if (a.name == name) return std::string_view(a.value);
  return std::nullopt;
}

std::size_t Document::index_in_parent(NodeId id) const {
  const auto& sibs = nodes_[nodes_[id].parent].children;
  return static_cast<std::size_t>(std::find(sibs.begin(), sibs.end(), id) - sibs.begin());
}

NodeId Document::previous_sibling(NodeId id) const {
  const NodeId p = nodes_[id].parent;
  if (p == kNoNode) return kNoNode;
  const std::size_t i = index_in_parent(id);
  return i == 0 ? kNoNode : nodes_[p].children[i - 1];
}

NodeId Document::next_sibling(NodeId id) const {
  const NodeId p = nodes_[id].parent;
  if (p == kNoNode) return kNoNode;
  const auto& sibs = nodes_[p].children;
  const std::size_t i = index_in_parent(id);
  return i + 1 < sibs.size() ? sibs[i + 1] : kNoNode;
}

std::vector<NodeId> Document::descendants_preorder(NodeId id) const {
  std::vector<NodeId> out;
  if (id == root()) out.reserve(nodes_.size());
  std::vector<NodeId> stack;
  stack.reserve(256);
  stack.push_back(id);
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    out.push_back(n);
    const auto& kids = nodes_[n].children;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

bool Document::is_ancestor(NodeId ancestor, NodeId id) const {
  for (NodeId p = nodes_[id].parent; p != kNoNode; p = nodes_[p].parent)
    if (p == ancestor) return true;
  return false;
}

NodeId Document::create_element(std::string_view local_name, Namespace ns) {
  return add(make_element(ns, std::string(local_name)));
}

NodeId Document::create_text(std::string_view text) {
  return add(make_node(NodeKind::Text, std::string(text)));
}

void Document::set_attr(NodeId id, std::string_view name, std::string_view value) {
  for (auto& a : nodes_[id].attrs) {
    if (a.name == name) {
      a.value = value;
      return;
    }
  }
  nodes_[id].attrs.push_back({std::string(name), std::string(value)});
}

void Document::remove_attr(NodeId id, std::string_view name) {
  auto& attrs = nodes_[id].attrs;
  std::erase_if(attrs, [&](const Attribute& a) { return a.name == name; });
}

void Document::rename_attr(NodeId id, std::string_view from, std::string_view to) {
  auto& attrs = nodes_[id].attrs;
  auto it = std::find_if(attrs.begin(), attrs.end(), [&](const Attribute& a) { return a.name == from; });
  if (it == attrs.end() || from == to) return;
  std::string value = std::move(it->value);
  attrs.erase(it);
  set_attr(id, to, value);
}

void Document::set_text(NodeId id, std::string text) {
  // An element's string is its name: it has no text of its own to set.
  if (nodes_[id].kind != NodeKind::Element) nodes_[id].data = std::move(text);
}

void Document::detach(NodeId id) {
  const NodeId p = nodes_[id].parent;
  if (p == kNoNode) return;
  nodes_[p].children.erase(index_in_parent(id));
  nodes_[id].parent = kNoNode;
}

void Document::attach_at(NodeId parent, std::size_t index, NodeId node) {
  auto& sibs = nodes_[parent].children;
  sibs.insert(std::min(index, sibs.size()), node, lists());
  nodes_[node].parent = parent;
}

void Document::insert_before(NodeId reference, NodeId node) {
  if (reference == node || node == root() || is_ancestor(node, reference)) return;
  detach(node);
  const NodeId p = nodes_[reference].parent;
  if (p == kNoNode) return;
  attach_at(p, index_in_parent(reference), node);
}

void Document::insert_after(NodeId reference, NodeId node) {
  if (reference == node || node == root() || is_ancestor(node, reference)) return;
  detach(node);
  const NodeId p = nodes_[reference].parent;
  if (p == kNoNode) return;
  attach_at(p, index_in_parent(reference) + 1, node);
}

void Document::append_child(NodeId parent, NodeId node) {
  if (parent == node || node == root() || is_ancestor(node, parent)) return;
  detach(node);
  attach_at(parent, nodes_[parent].children.size(), node);
}

void Document::unwrap(NodeId id) {
  const NodeId p = nodes_[id].parent;
  if (p == kNoNode) return;
  std::size_t at = index_in_parent(id);
  NodeList kids = std::move(nodes_[id].children);
  nodes_[id].children.clear();
  detach(id);
  for (NodeId k : kids) {
    nodes_[k].parent = kNoNode;
    attach_at(p, at++, k);
  }
}

std::string Document::serialize() const { return serialize_children(root()); }

std::string Document::serialize(const std::function<bool(NodeId)>& empty) const {
  return serialize_children(root(), empty);
}

std::string Document::serialize_children(NodeId id, const std::function<bool(NodeId)>& empty) const {
  std::string out;
  serialize_children_into(id, empty, out);
  return out;
}

void Document::serialize_into(std::string& out) const { serialize_children_into(root(), {}, out); }

std::string Document::serialize_through(NodeId last, const std::function<bool(NodeId)>& empty) const {
  std::string out;
  serialize_children_into(root(), empty, out, last);
  return out;
}

bool Document::write_node_start(NodeId n, std::string& out) const {
  const Node& node = nodes_[n];
  switch (node.kind) {
    case NodeKind::Doctype:
      out += "<!DOCTYPE ";
      out += node.data.empty() ? "html" : node.data;
      out += '>';
      return false;
    case NodeKind::Comment: {
      // "--" and a closing ">" inside would end the comment early.
      std::string t = node.data;
      for (std::size_t p; (p = t.find("--")) != std::string::npos;) t.replace(p, 2, "- -");
      out += "<!--";
      out += t;
      out += "-->";
      return false;
    }
    case NodeKind::Text: {
      const NodeId p = node.parent;
      const bool raw = p != kNoNode && nodes_[p].kind == NodeKind::Element && nodes_[p].ns == Namespace::Html &&
                       is_raw_text(nodes_[p].data);
      if (!raw) {
        escape_into(node.data, false, out);
      } else {
        // Raw text may not contain its own end tag; "</" is broken up so
        // that the element cannot be closed from inside.
        const std::string& t = node.data;
        for (std::size_t i = 0; i < t.size(); ++i) {
          if (t[i] == '<' && i + 1 < t.size() && t[i + 1] == '/' &&
              text::ascii_iequals(std::string_view(t).substr(i + 2, nodes_[p].data.size()), nodes_[p].data)) {
            out += "<\\/";
            ++i;
          } else {
            out += t[i];
          }
        }
      }
      return false;
    }
    case NodeKind::Element:
      out += '<';
      out += node.data;
      for (const auto& a : node.attrs) {
        out += ' ';
        out += a.name;
        out += "=\"";
        escape_into(a.value, true, out);
        out += '"';
      }
      out += '>';
      return !(node.ns == Namespace::Html && is_void(node.data));
    case NodeKind::Document: break;
  }
  return false;
}

void Document::write_end_tag(NodeId n, std::string& out) const {
  out += "</";
  out += nodes_[n].name();
  out += '>';
}

bool Document::drops_leading_newline(NodeId n) const {
  const Node& node = nodes_[n];
  const std::string_view name = node.name();
  return node.kind == NodeKind::Element && node.ns == Namespace::Html &&
         (name == "pre" || name == "textarea" || name == "listing");
}

void Document::serialize_children_into(NodeId id, const std::function<bool(NodeId)>& empty, std::string& out,
                                       NodeId last) const {
  // A few dozen bytes a node, so that a whole page is not copied as it grows.
  if (id == root()) out.reserve(out.size() + nodes_.size() * 40);
  // Iterative, for the same reason as the parse: (node, closing) pairs.
  std::vector<std::pair<NodeId, bool>> stack;
  stack.reserve(64);
  const auto& kids = nodes_[id].children;
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, false});
  // Past `last`, only the end tags of the elements still open are written.
  bool ended = false;
  while (!stack.empty()) {
    auto [n, closing] = stack.back();
    stack.pop_back();
    if (closing) {
      write_end_tag(n, out);
      if (n == last) ended = true;
      continue;
    }
    if (ended) continue;
    if (!write_node_start(n, out)) {
      if (n == last) ended = true;
      continue;
    }
    const Node& node = nodes_[n];
    // A parser drops one line feed right after these start tags.
    if (drops_leading_newline(n) && !node.children.empty() && nodes_[node.children.front()].kind == NodeKind::Text &&
        nodes_[node.children.front()].text().starts_with('\n')) {
      out += '\n';
    }
    stack.push_back({n, true});
    if (empty && empty(n)) continue;
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back({*it, false});
  }
}

}  // namespace kelv::mailview::dom
