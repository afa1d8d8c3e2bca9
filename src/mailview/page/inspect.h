// Questions the quote, signature and forwarded-message marking asks of a
// document again and again, each with one exact rule: where the body is,
// what text a subtree shows, whether a node shows anything, whether a block
// is a forwarded header or an attribution line, whether a node already lies
// inside something marked.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "mailview/dom/document.h"
#include "mailview/quotes/recognise.h"

namespace kelv::mailview::page {

using dom::Document;
using dom::NodeId;
using ForwardHeader = quotes::HeaderBlock;

// Position of every node of the body's subtree in document order (npos elsewhere).
using DocumentOrder = std::vector<std::size_t>;
DocumentOrder document_order(const Document& doc, NodeId body);
// Whether `a` comes before `b`. A first node without a position counts as
// position 0; a second node without one never comes after anything.
bool by_document_order(NodeId a, NodeId b, const DocumentOrder& order);
// Whether an element of the list passes `test`; read up to the first one that does.
bool any_element_matches(const Document& doc, std::span<const NodeId> nodes, const std::function<bool(NodeId)>& test);
// The pieces of `text` between separators, each collapsed (see
// quotes::collapse_whitespace), the empty ones dropped.
std::vector<std::string> collapsed_pieces(std::string_view text, std::string_view separator);

NodeId find_body(const Document& doc);
// The children that are elements, in order.
std::vector<NodeId> element_children(const Document& doc, NodeId n);
bool has_class(const Document& doc, NodeId n, std::string_view name);
bool is_block_element(const Document& doc, NodeId n);
bool is_image_element(const Document& doc, NodeId n);
bool collect_text(const Document& doc, NodeId n, bool pre, std::size_t& budget, std::string& out);
// Lines of the node's text; with a budget of 400 nodes, nothing when it runs out.
std::optional<std::vector<std::string>> text_lines_limited(const Document& doc, NodeId n);
std::vector<std::string> all_text_lines(const Document& doc, NodeId n);
bool is_blank_node(const Document& doc, NodeId n);
bool is_signature_element(const Document& doc, NodeId n);
bool outside_marked_blocks(const Document& doc, NodeId n);
bool contains_forward_card(const Document& doc, NodeId n);
std::size_t max_order_index(const Document& doc, NodeId n, const DocumentOrder& order);
bool is_header_block(const Document& doc, NodeId n);
std::vector<NodeId> find_attribution(const Document& doc, NodeId quote);
NodeId find_forward_header_block(const Document& doc, NodeId body);
ForwardHeader parse_forward_header_of_nodes(const Document& doc, const std::vector<NodeId>& nodes);
// The first line of the nodes' texts, in order, that is neither a
// forwarded-message nor an original-message marker: where a header block
// would begin.
std::optional<std::string> first_plain_line(const Document& doc, const std::vector<NodeId>& nodes);

// 0 forwarded-message marker line, 1 separator of a quoted earlier message, 2 other.
int classify_marker_line(std::string_view line);
// script, style and title, whose text never shows.
bool is_hidden_text_element(const Document& doc, NodeId n);
// p, b, i, a, em, span, font and strong.
bool is_text_formatting_element(const Document& doc, NodeId n);
NodeId first_content_node(const Document& doc, const std::vector<NodeId>& nodes);
std::vector<NodeId> content_nodes(const Document& doc, const std::vector<NodeId>& nodes);
std::vector<NodeId> standalone_signatures(const Document& doc, const std::vector<NodeId>& nodes);
std::vector<NodeId> outside_text_formatting(const Document& doc, const std::vector<NodeId>& nodes);
bool contains_image(const Document& doc, const std::vector<NodeId>& nodes);
std::string joined_node_text(const Document& doc, const std::vector<NodeId>& nodes);
bool match_attribution_text(std::string_view text);

}  // namespace kelv::mailview::page
