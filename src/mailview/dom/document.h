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
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Where a node's list of children is kept: the storage of its document,
// taken in blocks and given back all at once with the document (a list
// there is never freed on its own, so dropping one costs nothing), or the
// heap for a node outside any document (a copy of one, or a node built
// before it is added).
template <typename T>
class ListAllocator {
 public:
  using value_type = T;
  ListAllocator() = default;
  explicit ListAllocator(std::pmr::monotonic_buffer_resource* storage) : storage_(storage) {}
  template <typename U>
  ListAllocator(const ListAllocator<U>& other) : storage_(other.storage()) {}  // NOLINT: as allocators convert

  T* allocate(std::size_t n) {
    if (!storage_) return std::allocator<T>().allocate(n);
    return static_cast<T*>(storage_->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, std::size_t n) {
    if (!storage_) std::allocator<T>().deallocate(p, n);
  }
  // A copied list lives on the heap: it may outlive the document.
  ListAllocator select_on_container_copy_construction() const { return {}; }
  std::pmr::monotonic_buffer_resource* storage() const { return storage_; }
  friend bool operator==(const ListAllocator& a, const ListAllocator& b) { return a.storage_ == b.storage_; }

 private:
  std::pmr::monotonic_buffer_resource* storage_ = nullptr;
};

using NodeList = std::vector<NodeId, ListAllocator<NodeId>>;

struct Node {
  Node() = default;
  explicit Node(std::pmr::monotonic_buffer_resource* lists) : children(ListAllocator<NodeId>(lists)) {}

  NodeKind kind = NodeKind::Element;
  Namespace ns = Namespace::Html;
  NodeId parent = kNoNode;  // beside the two bytes above, in the same word
  std::string name;  // local name of an element, lower case in the HTML namespace
  std::vector<Attribute> attrs;
  std::string text;  // text, comment or doctype name
  NodeList children;
};

struct ParseLimits {
  std::size_t max_depth = 256;
  std::size_t max_nodes = 1'000'000;
};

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

  const Node& node(NodeId id) const { return nodes_[id]; }
  NodeKind kind(NodeId id) const { return nodes_[id].kind; }
  bool is_element(NodeId id) const { return id != kNoNode && nodes_[id].kind == NodeKind::Element; }
  bool is_text(NodeId id) const { return id != kNoNode && nodes_[id].kind == NodeKind::Text; }
  // True for an HTML-namespace element of that (lower-case) local name.
  bool is(NodeId id, std::string_view local_name) const;
  const std::string& local_name(NodeId id) const { return nodes_[id].name; }
  const std::string& text(NodeId id) const { return nodes_[id].text; }
  NodeId parent(NodeId id) const { return nodes_[id].parent; }
  const NodeList& children(NodeId id) const { return nodes_[id].children; }
  std::optional<std::string_view> attr(NodeId id, std::string_view name) const;
  bool has_attr(NodeId id, std::string_view name) const { return attr(id, name).has_value(); }
  NodeId previous_sibling(NodeId id) const;
  NodeId next_sibling(NodeId id) const;
  // The node and all its descendants in document order.
  std::vector<NodeId> descendants_preorder(NodeId id) const;
  // True when `ancestor` is a proper ancestor of `id`.
  bool is_ancestor(NodeId ancestor, NodeId id) const;

  NodeId create_element(std::string_view local_name, Namespace ns = Namespace::Html);
  NodeId create_text(std::string_view text);
  void set_attr(NodeId id, std::string_view name, std::string_view value);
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
  // Takes the node (with its subtree) out of the tree; its id stays valid.
  void detach(NodeId id);
  // Replaces the element by its children.
  void unwrap(NodeId id);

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
