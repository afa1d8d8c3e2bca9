// The structure of a reply made visible: forwarded-message header blocks
// become compact header cards holding the forwarded message, the quoted
// earlier message at the end of a reply is wrapped in a fold, and signatures
// are marked (and folded when asked). Classes `kv-…` with inline styles are
// the contract with the rest of the mail view; a fold shows when it carries
// `open`.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mailview/dom/document.h"
#include "mailview/page/inspect.h"

namespace kelv::mailview::page {

struct QuoteMarkOptions {
  std::string forwarded_by_label = "Transféré par";
  std::string forwarded_title = "Message transféré";
  std::string subject_label = "Objet :";
  std::string to_label = "À :";
  std::string cc_label = "Cc :";
  std::optional<std::string> signature_label;
  std::optional<std::string> forwarder_name;
  bool quotes_expanded = false;
  int forwarded_hint = 0;
  int signature_fold = 0;
};

struct Outcome {
  bool changed = false;
  std::size_t quotes = 0;
  std::size_t signatures = 0;
  std::size_t forwards = 0;
  bool operator==(const Outcome&) const = default;
};

inline constexpr std::size_t kMaxForwardCards = 5;

QuoteMarkOptions default_quote_mark_options();

NodeId create_marked_element(Document& doc, std::string_view tag, std::string_view cls,
                             const std::optional<std::string>& text = std::nullopt);
void build_forward_card(Document& doc, const std::vector<NodeId>& header_nodes, const ForwardHeader& header,
                        const QuoteMarkOptions& options);
std::size_t mark_signatures(Document& doc, NodeId body);
Outcome mark_quote_structure(Document& doc, const QuoteMarkOptions& options);

std::size_t set_fold_state_by_class(Document& doc, std::string_view cls, std::string_view shown_style, bool show);
std::optional<std::string> extract_signature_text(std::string_view html, int forwarded_hint);

}  // namespace kelv::mailview::page
