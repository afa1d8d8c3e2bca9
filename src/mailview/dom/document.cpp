/*
 * Keeps a tree of markup nodes in one growing array, where a node's id is its index, and edits it
 * and writes it out without recursion. A link is held twice, as the child's parent id and as an
 * entry in the parent's list, so a mutation has to change both sides. Single moves go through
 * detach_node and attach_at, while insert_before_each and unwrap_each rebuild a whole list in one
 * pass. The lists take their memory from the document's own lists_, which frees it only as a
 * whole. Writing runs over an explicit stack in serialize_children_into, which leaves the markup
 * of each node to write_node_start and write_end_tag.
 */
#include "mailview/dom/document.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/text/header_text.h"
#include "mailview/dom/give_up.h"
#include "mailview/dom/node_parts.h"

namespace kelv::mailview::dom {

namespace text = base::text;
using detail::is_raw_text;
using detail::is_void;
using detail::make_element;
using detail::make_node;

namespace {

// The bytes escape_into stops at, one table for text and one for attribute
// values (which escape '"' as well).
constexpr std::array<bool, 256> escape_bytes(bool attribute) {
  std::array<bool, 256> t{};
  // The loop variable is unsigned so that 0xC2 indexes entry 194; as a plain char it would be
  // negative where char is signed.
  for (unsigned char c : {'&', '<', '>', '\xC2'}) t[c] = true;
  t['"'] = attribute;
  return t;
}
constexpr std::array<bool, 256> kTextEscapes = escape_bytes(false), kAttributeEscapes = escape_bytes(true);

// Copies in runs: for "a<b" the stop at "<" appends "a" and then the entity, and run moves on to
// "b", which the append after the loop writes. Input without a stop is one single append.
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
        // This continue belongs to the for loop, not the switch. It leaves run where it was, so a
        // 0xC2 that starts another character, such as C2 A9, is copied unchanged with the run
        // around it.
        if (p + 1 == end || p[1] != '\xA0') continue;
        with = "&nbsp;";
    }
    out.append(run, static_cast<std::size_t>(p - run));
    out.append(with);
    // Steps over the 0xA0 as well, since the entity stands for both bytes; otherwise a stray 0xA0
    // would start the next run.
    if (*p == '\xC2') ++p;
    run = p + 1;
  }
  out.append(run, static_cast<std::size_t>(end - run));
}

}  // namespace

Document::Document() : lists_(std::make_unique<std::pmr::monotonic_buffer_resource>()) {
  // The document node must be the first one added, because root() is fixed at id 0. Html, head and
  // body then get ids 1, 2 and 3.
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

// Copies node by node in array order, so each id means the same node in both documents. Each list
// is copied into this document's storage at its exact size, so the first insertion into a copied
// list that isn't empty doubles its block.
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
  // The copy is built whole before anything here changes, so a failed allocation leaves this
  // document as it was. The swap then hands the old contents to the temporary, which frees them.
  if (this != &other) *this = Document(other);
  return *this;
}

std::pmr::monotonic_buffer_resource* Document::lists() {
  // The defaulted move constructor leaves its source without storage; a new one is made here when
  // that document is used again.
  if (!lists_) lists_ = std::make_unique<std::pmr::monotonic_buffer_resource>();
  return lists_.get();
}

// Growing the array moves the Node objects, so a reference taken from node() or children() may
// dangle after any create call. Ids stay good: detaching a node does not remove it from the array.
NodeId Document::add(Node n) {
  nodes_.push_back(std::move(n));
  return static_cast<NodeId>(nodes_.size() - 1);
}

NodeId Document::html_element() const {
  for (NodeId c : nodes_[root()].children)
    if (is(c, "html")) return c;
  return kNoNode;
}

bool Document::is(NodeId id, std::string_view local_name) const {
  // kNoNode is accepted here, so the result of a sibling or parent lookup can be tested directly.
  if (id == kNoNode) return false;
  const Node& n = nodes_[id];
  return n.kind == NodeKind::Element && n.ns == Namespace::Html && n.data == local_name;
}

// An attribute that is present but empty gives an empty view, not nullopt. The view points into
// the stored value, so it must not be kept across a change to the element's attributes.
std::optional<std::string_view> Document::attr(NodeId id, std::string_view name) const {
  for (const auto& a : nodes_[id].attrs)
    if (a.name == name) return std::string_view(a.value);
  return std::nullopt;
}

// The node must have a parent, which the callers check first; with kNoNode the lookup would run
// outside the array. The work reported grows with the list: 1,280 siblings count as 11.
std::size_t Document::index_in_parent(NodeId id) const {
  const auto& sibs = nodes_[nodes_[id].parent].children;
  // A search through many siblings (every sibling step and every insertion
  // or removal makes one) counts as the work of the nodes it passes: a pass
  // over the children of one huge parent is stopped as any other.
  poll_give_up(1 + sibs.size() / 128);
  return static_cast<std::size_t>(std::find(sibs.begin(), sibs.end(), id) - sibs.begin());
}

NodeId Document::previous_sibling(NodeId id) const {
  const NodeId p = nodes_[id].parent;
  if (p == kNoNode) return kNoNode;
  const std::size_t i = index_in_parent(id);
  return i == 0 ? kNoNode : nodes_[p].children[i - 1];
}

NodeId Document::next_sibling_of(NodeId id) const {
  const NodeId p = nodes_[id].parent;
  if (p == kNoNode) return kNoNode;
  const auto& sibs = nodes_[p].children;
  const std::size_t i = index_in_parent(id);
  return i + 1 < sibs.size() ? sibs[i + 1] : kNoNode;
}

std::vector<NodeId> Document::descendants_preorder(NodeId id) const {
  std::vector<NodeId> out;
  // The array's size is an upper bound, as it also counts nodes that are detached.
  if (id == root()) out.reserve(nodes_.size());
  // The walk's stack is the thread's, kept from walk to walk: the reading
  // of one page walks its document a few dozen times. One grown past a
  // small page's is let go after the walk.
  thread_local std::vector<NodeId> stack;
  stack.clear();
  stack.push_back(id);
  while (!stack.empty()) {
    const NodeId n = stack.back();
    stack.pop_back();
    out.push_back(n);
    const auto& kids = nodes_[n].children;
    // Pushed last to first, so the first child is popped next and its whole subtree comes out
    // before its sibling.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  if (stack.capacity() > 4096) std::vector<NodeId>().swap(stack);
  return out;
}

bool Document::is_ancestor(NodeId ancestor, NodeId id) const {
  // Starts at the parent, so a node is not its own ancestor; callers that must refuse a node
  // itself compare the ids separately.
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

void Document::set_element_attribute(NodeId id, std::string_view name, std::string_view value) {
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

// If the element already has an attribute called `to`, that one takes the value and keeps its
// place: renaming a to b in a=1 b=2 leaves just b=1. Otherwise the renamed attribute goes to the
// end.
void Document::rename_attr(NodeId id, std::string_view from, std::string_view to) {
  auto& attrs = nodes_[id].attrs;
  auto it = std::find_if(attrs.begin(), attrs.end(), [&](const Attribute& a) { return a.name == from; });
  if (it == attrs.end() || from == to) return;
  // The value is taken out before the erase, which destroys or overwrites the entry it points to.
  std::string value = std::move(it->value);
  attrs.erase(it);
  set_element_attribute(id, to, value);
}

void Document::set_text(NodeId id, std::string text) {
  // An element's string is its name: it has no text of its own to set.
  if (nodes_[id].kind != NodeKind::Element) nodes_[id].data = std::move(text);
}

void Document::detach_node(NodeId id) {
  const NodeId p = nodes_[id].parent;
  if (p == kNoNode) return;
  // The list entry goes first: index_in_parent finds the list through the parent id that the next
  // line clears.
  nodes_[p].children.erase(index_in_parent(id));
  nodes_[id].parent = kNoNode;
}

// Neither detaches the node nor looks for cycles, so the caller must pass one that is in no list
// and does not hold `parent`. An index past the end appends.
void Document::attach_at(NodeId parent, std::size_t index, NodeId node) {
  auto& sibs = nodes_[parent].children;
  sibs.insert(std::min(index, sibs.size()), node, lists());
  nodes_[node].parent = parent;
}

void Document::insert_before(NodeId reference, NodeId node) {
  if (reference == node || node == root() || is_ancestor(node, reference)) return;
  // Detach before looking up the index, because the reference shifts when both are in one list.
  // Moving a before c in a b c first leaves b c, where c is at 1, and gives b a c.
  detach_node(node);
  const NodeId p = nodes_[reference].parent;
  if (p == kNoNode) return;
  attach_at(p, index_in_parent(reference), node);
}

void Document::insert_after(NodeId reference, NodeId node) {
  if (reference == node || node == root() || is_ancestor(node, reference)) return;
  detach_node(node);
  const NodeId p = nodes_[reference].parent;
  if (p == kNoNode) return;
  attach_at(p, index_in_parent(reference) + 1, node);
}

void Document::append_child(NodeId parent, NodeId node) {
  if (parent == node || node == root() || is_ancestor(node, parent)) return;
  detach_node(node);
  // The size is read after the detach, so appending a node that is already a child moves it to the
  // end.
  attach_at(parent, nodes_[parent].children.size(), node);
}

void Document::insert_before_each(NodeId parent, std::span<const std::pair<NodeId, NodeId>> reference_and_node) {
  if (reference_and_node.empty()) return;
  const NodeList& sibs = nodes_[parent].children;
  NodeList grown;
  // Reserved once at the largest size it can reach, since every regrowth would leave a dead block
  // in the storage.
  grown.reserve(sibs.size() + reference_and_node.size(), lists());
  std::size_t next = 0;
  for (NodeId c : sibs) {
    poll_give_up();
    // With children a b and pairs (a,x) (a,y) (b,z) the result is x y a z b. `next` only moves
    // forward, so a reference that is not met holds back every pair after it.
    for (; next < reference_and_node.size() && reference_and_node[next].first == c; ++next) {
      const NodeId node = reference_and_node[next].second;
      // The parent is set as soon as a node is placed, so a second pair with the same node is
      // skipped here too.
      if (node == root() || nodes_[node].parent != kNoNode) continue;
      // A node without children can't hold `parent`, so the climb to the root is spared for plain
      // new nodes.
      if (!nodes_[node].children.empty() && (node == parent || is_ancestor(node, parent))) continue;
      nodes_[node].parent = parent;
      grown.push_back(node, lists());
    }
    grown.push_back(c, lists());
  }
  nodes_[parent].children = std::move(grown);
}

void Document::unwrap(NodeId id) {
  const NodeId p = nodes_[id].parent;
  if (p == kNoNode) return;
  // The index is taken while the element is still in the list. After the detach it is the place of
  // the first child: for a E b with E holding x y, x goes in at 1 and y at 2, giving a x y b.
  std::size_t at = index_in_parent(id);
  NodeList kids = std::move(nodes_[id].children);
  nodes_[id].children.clear();
  detach_node(id);
  for (NodeId k : kids) {
    nodes_[k].parent = kNoNode;
    attach_at(p, at++, k);
  }
}

void Document::unwrap_each(std::span<const NodeId> ids) {
  // Marks by id make repeated ids harmless and let the walk below tell in one step whether a child
  // is to be unwrapped. Ids out of range, the root and nodes without a parent stay unmarked.
  std::vector<char> marked(nodes_.size(), 0);
  for (NodeId id : ids)
    if (id < nodes_.size() && id != root() && nodes_[id].parent != kNoNode) marked[id] = 1;
  // Each list to build again is the one of a parent not unwrapped itself.
  std::vector<NodeId> parents;
  for (NodeId id : ids) {
    if (id >= nodes_.size() || !marked[id]) continue;
    const NodeId p = nodes_[id].parent;
    // A marked node has a parent, so going up from it ends at an unmarked one. Rebuilding the
    // lists of those therefore reaches every marked node, however deeply they are nested.
    if (!marked[p]) parents.push_back(p);
  }
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  for (NodeId p : parents) {
    NodeList old = std::move(nodes_[p].children);
    nodes_[p].children.clear();
    // The old children in order, an unwrapped one giving way to its own.
    struct At {
      const NodeList* list;
      std::size_t next;
    };
    // For a M d, with M holding b N and N holding c, both marked, the walk yields a b c d. The
    // pointers to child lists stay valid because no node is added meanwhile.
    std::vector<At> walk{{&old, 0}};
    while (!walk.empty()) {
      if (walk.back().next >= walk.back().list->size()) {
        walk.pop_back();
        continue;
      }
      // The position advances before the walk goes down into a marked child, so on return it
      // carries on with the next sibling.
      const NodeId k = (*walk.back().list)[walk.back().next++];
      poll_give_up();
      if (marked[k]) {
        walk.push_back({&nodes_[k].children, 0});
        continue;
      }
      nodes_[k].parent = p;
      nodes_[p].children.push_back(k, lists());
    }
  }
  // Cleared only after all the lists are rebuilt, because the walks read the children of the
  // marked nodes.
  for (NodeId id : ids) {
    if (id >= nodes_.size() || !marked[id]) continue;
    nodes_[id].children.clear();
    nodes_[id].parent = kNoNode;
  }
}

void Document::move_children(NodeId from, NodeId to) {
  if (from == to || is_ancestor(from, to)) return;
  NodeList kids = std::move(nodes_[from].children);
  nodes_[from].children.clear();
  // The source list was emptied in one go, so no child needs a search or a detach, and attaching
  // at the end shifts nothing.
  for (NodeId k : kids) attach_at(to, nodes_[to].children.size(), k);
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
      // Repeats until no pair is left, as a replacement can leave a new one: three hyphens become
      // "- --" and then "- - -".
      for (std::size_t p; (p = t.find("--")) != std::string::npos;) t.replace(p, 2, "- -");
      out += "<!--";
      out += t;
      out += "-->";
      return false;
    }
    case NodeKind::Text: {
      const NodeId p = node.parent;
      // Whether text is raw depends on its parent, so a text node outside the tree is escaped.
      const bool raw = p != kNoNode && nodes_[p].kind == NodeKind::Element && nodes_[p].ns == Namespace::Html &&
                       is_raw_text(nodes_[p].data);
      if (!raw) {
        escape_into(node.data, false, out);
      } else {
        // Raw text may not contain its own end tag; "</" is broken up so
        // that the element cannot be closed from inside.
        const std::string& t = node.data;
        for (std::size_t i = 0; i < t.size(); ++i) {
          // Only an end tag with the parent's own name is broken up, compared without regard to
          // ASCII case; any other "</" is copied as it is.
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
      // Void names count only in the HTML namespace; an SVG or MathML element with such a name
      // still gets its content and end tag.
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
      // The end tag is written before the test for `last`, so that element is complete when the
      // cut begins. The default kNoNode matches no node, and then everything is written.
      write_end_tag(n, out);
      if (n == last) ended = true;
      continue;
    }
    // Drops start entries only; the closing entries still on the stack belong to open ancestors
    // and must be written.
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
    // Pushed below the children, so it is popped after the whole subtree.
    stack.push_back({n, true});
    // The closing entry is already on the stack, so an element written without content still gets
    // its end tag.
    if (empty && empty(n)) continue;
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) stack.push_back({*it, false});
  }
}

}  // namespace kelv::mailview::dom
