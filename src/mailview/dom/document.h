// The mail view's own mutable document: the HTML5 parse of a message body
// held as an arena of nodes with stable ids, changed only through the
// mutations below, and serialised back to HTML for the renderer.
//
// Parsing never fails and is bounded: nesting deeper than the depth limit is
// flattened into the deepest allowed element, and past the node limit the
// rest of the input is dropped (the document says so in `truncated()`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "shim/lifetimebound.h"

namespace kelv::mailview::dom {

using NodeId = std::uint32_t;
namespace detail {
class CommonTreeBuilder;
}
inline constexpr NodeId kNoNode = UINT32_MAX;

enum class NodeKind : std::uint8_t { Document, Element, Text, Comment, Doctype };
enum class Namespace : std::uint8_t { Html, Svg, MathMl };

struct Attribute {
  std::string name;  // lower case for HTML elements
  std::string value;
};

// A node's children, read-only outside the document. The ids are kept in
// the storage of their document, taken in blocks and given back all at once
// with it: a list there is never freed on its own (growing one leaves its
// old block unused), and it is small, as a node of a long mail's parse
// holds one and the walks read them all.
class NodeList {
 public:
  using value_type = NodeId;
  using const_iterator = const NodeId*;
  using iterator = const_iterator;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  NodeList() = default;
  // A list belongs to its node in its document: it is never copied, only
  // moved with the node (copies of a document copy their lists themselves).
  NodeList(const NodeList&) = delete;
  NodeList& operator=(const NodeList&) = delete;
  NodeList(NodeList&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)),
        size_(std::exchange(other.size_, 0)),
        capacity_(std::exchange(other.capacity_, 0)) {}
  NodeList& operator=(NodeList&& other) noexcept {
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    return *this;
  }

  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  NodeId operator[](std::size_t i) const { return data_[i]; }
  NodeId front() const { return data_[0]; }
  NodeId back() const { return data_[size_ - 1]; }

 private:
  friend class Document;
  friend class detail::CommonTreeBuilder;

  std::size_t capacity() const { return capacity_; }
  void reserve(std::size_t n, std::pmr::memory_resource* storage) {
    if (n <= capacity_) return;
    auto* grown = static_cast<NodeId*>(storage->allocate(n * sizeof(NodeId), alignof(NodeId)));
    if (size_ != 0) std::memcpy(grown, data_, size_ * sizeof(NodeId));
    data_ = grown;
    capacity_ = static_cast<std::uint32_t>(n);
  }
  void push_back(NodeId id, std::pmr::memory_resource* storage) { insert(size_, id, storage); }
  void insert(std::size_t at, NodeId id, std::pmr::memory_resource* storage) {
    if (size_ == capacity_) reserve(capacity_ == 0 ? 4 : 2 * static_cast<std::size_t>(capacity_), storage);
    // Appending, the common case, moves nothing.
    if (at < size_) std::memmove(data_ + at + 1, data_ + at, (size_ - at) * sizeof(NodeId));
    data_[at] = id;
    ++size_;
  }
  void erase(std::size_t at) {
    std::memmove(data_ + at, data_ + at + 1, (size_ - at - 1) * sizeof(NodeId));
    --size_;
  }
  void clear() { size_ = 0; }
  void assign(const NodeList& from, std::pmr::memory_resource* storage) {
    clear();
    reserve(from.size_, storage);
    if (from.size_ != 0) std::memcpy(data_, from.data_, from.size_ * sizeof(NodeId));
    size_ = from.size_;
  }

  NodeId* data_ = nullptr;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = 0;
};

inline const std::string kNoNodeString;

struct Node {
  Node() = default;
  Node(Node&&) noexcept = default;
  Node& operator=(Node&&) noexcept = default;

  // An element's local name, or the text of any other node: a node has one
  // or the other, so they share one string (the parse of a long mail holds a
  // node for every tag and text, and their size is what its walks read).
  const std::string& name() const KELV_LIFETIMEBOUND { return kind == NodeKind::Element ? data : no_string(); }
  const std::string& text() const KELV_LIFETIMEBOUND { return kind == NodeKind::Element ? no_string() : data; }

  NodeKind kind = NodeKind::Element;
  Namespace ns = Namespace::Html;
  NodeId parent = kNoNode;  // beside the two bytes above, in the same word
  // An element's local name (lower case in the HTML namespace), or the text
  // of a text or comment, or a doctype's name.
  std::string data;
  std::vector<Attribute> attrs;
  NodeList children;

 private:
  static const std::string& no_string() { return kNoNodeString; }
};

struct ParseLimits {
  std::size_t max_depth = 256;
  std::size_t max_nodes = 1'000'000;
};

// Attributes kept of one element, the first ones: each is compared with
// those before it (a repeated one is dropped), and the passes over the page
// look them up by name, so that one element of a few hundred thousand took
// minutes. Mail carries a few on an element.
inline constexpr std::size_t kMaxElementAttributes = 256;

class Document {
 public:
  // An empty document: a document node holding html, head and body.
  Document();
  Document(Document&&) noexcept = default;
  Document& operator=(Document&& other) noexcept;
  // A copy's lists are its own.
  Document(const Document& other);
  Document& operator=(const Document& other);
  ~Document() = default;
  static Document parse(std::string_view html, const ParseLimits& limits = {});
  // The same parse through one way only: the full HTML parser library, or
  // the fast parse of common mail markup, which answers nothing for input it
  // leaves to the library. `parse` uses the second and falls back to the
  // first; the two trees are equal wherever the second answers.
  static Document parse_with_library(std::string_view html, const ParseLimits& limits = {});
  static std::optional<Document> parse_common_markup(std::string_view html, const ParseLimits& limits = {});

  NodeId root() const { return 0; }
  // The html element (always present after parse).
  NodeId html_element() const;
  bool truncated() const { return truncated_; }
  std::size_t node_count() const { return nodes_.size(); }

  const Node& node(NodeId id) const KELV_LIFETIMEBOUND { return nodes_[id]; }
  NodeKind kind(NodeId id) const { return nodes_[id].kind; }
  bool is_element(NodeId id) const { return id != kNoNode && nodes_[id].kind == NodeKind::Element; }
  bool is_text(NodeId id) const { return id != kNoNode && nodes_[id].kind == NodeKind::Text; }
  // True for an HTML-namespace element of that (lower-case) local name.
  bool is(NodeId id, std::string_view local_name) const;
  const std::string& local_name(NodeId id) const KELV_LIFETIMEBOUND { return nodes_[id].name(); }
  const std::string& text(NodeId id) const KELV_LIFETIMEBOUND { return nodes_[id].text(); }
  NodeId parent(NodeId id) const { return nodes_[id].parent; }
  const NodeList& children(NodeId id) const KELV_LIFETIMEBOUND { return nodes_[id].children; }
  std::optional<std::string_view> attr(NodeId id, std::string_view name) const KELV_LIFETIMEBOUND;
  bool has_attr(NodeId id, std::string_view name) const { return attr(id, name).has_value(); }
  NodeId previous_sibling(NodeId id) const;
  NodeId next_sibling_of(NodeId id) const;
  // The node and all its descendants in document order.
  std::vector<NodeId> descendants_preorder(NodeId id) const;
  // True when `ancestor` is a proper ancestor of `id`.
  bool is_ancestor(NodeId ancestor, NodeId id) const;

  NodeId create_element(std::string_view local_name, Namespace ns = Namespace::Html);
  NodeId create_text(std::string_view text);
  void set_element_attribute(NodeId id, std::string_view name, std::string_view value);
  void remove_attr(NodeId id, std::string_view name);
  void rename_attr(NodeId id, std::string_view from, std::string_view to);
  void set_text(NodeId id, std::string text);
  // The element's attributes handed out whole (it is left with none) and
  // given back, for passes that judge every attribute.
  std::vector<Attribute> take_attrs(NodeId id) { return std::exchange(nodes_[id].attrs, {}); }
  void set_attrs(NodeId id, std::vector<Attribute> attrs) { nodes_[id].attrs = std::move(attrs); }
  // The inserted node leaves its current place first. Inserting a node into
  // itself or its own subtree is ignored.
  void insert_before(NodeId reference, NodeId node);
  void insert_after(NodeId reference, NodeId node);
  void append_child(NodeId parent, NodeId node);
  // Inserts each new node (one outside the tree, without a parent) before
  // its reference, a child of `parent`, the pairs (reference, node) in the
  // order of the children: one pass over them, however many are inserted,
  // where one insertion at a time searches the children for each. A pair
  // whose node has a parent or holds `parent` is left out, and so is every
  // pair from the first whose reference is not a child after the one
  // before.
  void insert_before_each(NodeId parent, std::span<const std::pair<NodeId, NodeId>> reference_and_node);
  // Takes the node (with its subtree) out of the tree; its id stays valid.
  void detach_node(NodeId id);
  // Replaces the element by its children.
  void unwrap(NodeId id);
  // Replaces each of the elements by its children, as unwrapping them one by
  // one would, in time proportional to the children of their parents: one
  // at a time, each searches and shifts its parent's list, and a parent of
  // hundreds of thousands of them took seconds.
  void unwrap_each(std::span<const NodeId> ids);
  // Moves all of `from`'s children to the end of `to`'s, in order, in time
  // proportional to their number. `to` must not be inside `from`.
  void move_children(NodeId from, NodeId to);

  // HTML serialisation of the whole document, or of one node's children.
  // The elements `empty` answers true for are written without their
  // content.
  std::string serialize() const;
  std::string serialize(const std::function<bool(NodeId)>& empty) const;
  std::string serialize_children(NodeId id, const std::function<bool(NodeId)>& empty = {}) const;
  // The document up to and including `last` (with its content), the
  // elements open around it closed after it: the page as a parser would
  // have built it had it ended there.
  std::string serialize_through(NodeId last, const std::function<bool(NodeId)>& empty = {}) const;
  // The whole document appended to `out`.
  void serialize_into(std::string& out) const;
  // The pieces serialize_into writes, for a walk that writes a page as it
  // changes it: a node's text, comment or doctype, or an element's start tag
  // (true when its content and end tag follow: it is not void); an element's
  // end tag; and whether a line feed that starts the element's first child,
  // a text, is written twice (the parser drops one after these start tags).
  bool write_node_start(NodeId id, std::string& out) const;
  void write_end_tag(NodeId id, std::string& out) const;
  bool drops_leading_newline(NodeId id) const;

 private:
  friend class detail::CommonTreeBuilder;
  static Document library_parse(std::string_view html, const ParseLimits& limits);
  // The fast parse alone, its storage sized for about `tags` tags.
  static std::optional<Document> common_parse(std::string_view html, const ParseLimits& limits, std::size_t tags,
                                              std::size_t* cut = nullptr);
  NodeId add(Node n);
  // Where the children of the nodes added from now on are kept.
  std::pmr::monotonic_buffer_resource* lists();
  void attach_at(NodeId parent, std::size_t index, NodeId node);
  std::size_t index_in_parent(NodeId id) const;
  void serialize_children_into(NodeId id, const std::function<bool(NodeId)>& empty, std::string& out,
                               NodeId last = kNoNode) const;

  // Declared before the nodes, so that it outlives them.
  std::unique_ptr<std::pmr::monotonic_buffer_resource> lists_;
  std::vector<Node> nodes_;
  bool truncated_ = false;
};

}  // namespace kelv::mailview::dom
