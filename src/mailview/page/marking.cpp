/*
 * Rewrites the tree so that forwarded messages become cards, quoted text is folded and signatures
 * are marked. The steps run in that order because each one recognises the work of those before it
 * by the kv- classes and leaves it alone. Most loops run over a list of nodes taken before they
 * change anything, so a listed node may have been moved or detached by the time it is reached, and
 * position tables are built again after each card. Fold state lives in an open attribute and a
 * matching style, which are set here and switched together later. The signature text is read by
 * running the same marking on a separately parsed document.
 */
#include "mailview/page/marking.h"

#include <algorithm>
#include <array>
#include <set>

#include "base/text/unicode.h"
#include "base/text/unicode_pattern.h"
#include "mailview/dom/give_up.h"
#include "mailview/quotes/recognise.h"

namespace kelv::mailview::page {

namespace text = base::text;
using text::UnicodePattern;

namespace {

// The shown styles are written as the whole style value together with the open attribute, and
// kHidden takes their place when the block is folded.
constexpr std::string_view kQuoteShown = "display:block;margin:10px 0";
constexpr std::string_view kSigFoldShown = "display:block;margin-top:14px";
constexpr std::string_view kHidden = "display:none";

// Inline styles by class, which create_marked_element looks up; a class without an entry, such as
// kv-fwd-meta, gets no style. The order matters: pass_marked_blocks reads the kv-sig entry by its
// index, 5.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kMarkedStyles = {{
    {"kv-fwd", "margin:0 0 10px;border:1px solid #dadce0;border-radius:10px;padding:12px 14px"},
    {"kv-fwd-head",
     "margin-bottom:10px;padding-bottom:8px;border-bottom:1px solid #eceef1;font:13px/1.45 system-ui,sans-serif;"
     "color:#5f6368"},
    {"kv-fwd-from", "font-weight:600;color:#202124"},
    {"kv-fwd-k", "color:#80868b"},
    {"kv-fwd-by", "margin:14px 0 6px;color:#6b6f76;font:13px/1.4 system-ui,sans-serif"},
    {"kv-sig",
     "display:block;margin-top:14px;padding-top:8px;border-top:1px solid #dadce0;color:#6b6f76;font-size:.88em"},
}};

// The elements under which collect_and_wrap uses a span for its wrapper in place of a div.
constexpr std::array<std::string_view, 8> kInline = {"a", "b", "i", "p", "em", "span", "font", "strong"};
// A delimiter that fills one of these is left where it is, since taking out a cell or row would
// change the shape of the table.
constexpr std::array<std::string_view, 8> kTable = {"tr", "td", "th", "caption", "table", "tbody", "thead", "tfoot"};

// Made once and never destroyed: the reader's signature thread may still
// be matching a long message while the program exits.
const UnicodePattern& sig_lead_regex() {
  // The delimiter has to fill the first line of the text: "-- " before a line break or the end
  // matches, "--Ann" does not.
  static const auto& p = *new UnicodePattern(UnicodePattern::fixed("^\\s*--[ \u00a0]?(?:\\r?\\n|$)"));
  return p;
}
const UnicodePattern& sig_split_regex() {
  // Finds a delimiter line at the start or after a line break and captures what precedes it. It
  // knows just the plain space, so it has to run on text that went through nbsp_to_space.
  static const auto& p = *new UnicodePattern(UnicodePattern::fixed("(^|\\n)-- ?\\n"));
  return p;
}
const UnicodePattern& sig_strip_regex() {
  // Runs on the original text, which is why it also accepts a no-break space.
  static const auto& p = *new UnicodePattern(UnicodePattern::fixed("^--[ \u00a0]?\\n"));
  return p;
}

bool named(const Document& doc, NodeId n, std::string_view name) {
  return doc.is_element(n) && doc.local_name(n) == name;
}

template <std::size_t N>
bool named_one_of(const Document& doc, NodeId n, const std::array<std::string_view, N>& names) {
  return doc.is_element(n) && std::find(names.begin(), names.end(), doc.local_name(n)) != names.end();
}

// A detached node no longer reaches the root through its parents. Loops over a list taken earlier
// use this to pass over what they have removed meanwhile.
bool in_tree(const Document& doc, NodeId n) {
  for (; n != dom::kNoNode; n = doc.parent(n))
    if (n == doc.root()) return true;
  return false;
}

bool self_or_ancestor_has_class(const Document& doc, NodeId n, std::string_view cls) {
  for (; n != dom::kNoNode; n = doc.parent(n))
    if (has_class(doc, n, cls)) return true;
  return false;
}

bool ancestor_has_class(const Document& doc, NodeId n, std::string_view cls) {
  return self_or_ancestor_has_class(doc, doc.parent(n), cls);
}

// True when `n` is one of `nodes` or lies inside one of them.
bool inside_any(const Document& doc, NodeId n, const std::vector<NodeId>& nodes) {
  for (NodeId a = n; a != dom::kNoNode; a = doc.parent(a))
    if (std::find(nodes.begin(), nodes.end(), a) != nodes.end()) return true;
  return false;
}

std::string_view trim(std::string_view s) { return text::trim_unicode_space(s); }

std::string lines_joined(const Document& doc, NodeId n) {
  const auto lines = text_lines_limited(doc, n);
  // A node too large to read gives the empty text, so it is never taken for a lone delimiter.
  if (!lines) return {};
  std::string out;
  for (const auto& l : *lines) out += l;
  return out;
}

// Appends " " + token to a space-joined value (or sets it when blank).
std::string with_suffix(std::optional<std::string_view> existing, std::string_view sep, std::string_view add) {
  if (existing && !trim(*existing).empty()) return std::string(*existing) + std::string(sep) + std::string(add);
  return std::string(add);
}

// Puts start and the siblings after it into one kv-sig element, up to the first quote, card or
// sibling that contains one. What follows such a block is not part of the signature, even if it
// shows text.
void collect_and_wrap(Document& doc, NodeId start, std::size_t& count) {
  std::vector<NodeId> gathered;
  for (NodeId s = start; s != dom::kNoNode; s = doc.next_sibling_of(s)) {
    if (has_class(doc, s, "kv-quote") || has_class(doc, s, "kv-fwd") || has_class(doc, s, "kv-fwd-by") ||
        named(doc, s, "blockquote"))
      break;
    const auto sub = doc.descendants_preorder(s);
    if (any_element_matches(doc, std::span<const NodeId>(sub).subspan(1),
                            [&](NodeId d) { return has_class(doc, d, "kv-quote") || has_class(doc, d, "kv-fwd"); }))
      break;
    gathered.push_back(s);
  }
  // Blank nodes alone make no signature, and count stays as it was.
  if (gathered.empty() || std::all_of(gathered.begin(), gathered.end(), [&](NodeId g) { return is_blank_node(doc, g); }))
    return;
  // Under a p or an inline element the wrapper is a span, because HTML ends an open p at a div
  // when the page is parsed again. The kv-sig style sets display:block, so the span is still drawn
  // as a block.
  bool inline_above = false;
  for (NodeId a = doc.parent(gathered.front()); a != dom::kNoNode && !inline_above; a = doc.parent(a))
    inline_above = named_one_of(doc, a, kInline);
  const NodeId wrapper = create_marked_element(doc, inline_above ? "span" : "div", "kv-sig");
  doc.insert_before(gathered.front(), wrapper);
  // Appending moves the nodes. They were gathered beforehand because a moved node no longer leads
  // to its old next sibling.
  for (NodeId g : gathered) doc.append_child(wrapper, g);
  ++count;
}

// Byte offset in `s` after `chars` code points.
std::size_t offset_of_chars(std::string_view s, std::size_t chars) {
  std::size_t i = 0;
  while (chars > 0 && i < s.size()) {
    text::next_code_point(s, i);
    --chars;
  }
  return i;
}

// The two bytes of a no-break space become one, so byte offsets shift while the number of code
// points stays the same. Offsets are therefore carried back to the original text by counting
// characters.
std::string nbsp_to_space(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\xC2' && i + 1 < s.size() && s[i + 1] == '\xA0') {
      out += ' ';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Handles delimiters written as text, in two forms: a line inside a longer text with real line
// breaks, which is split there, and a text that is nothing but "--" on a line of its own in the
// markup, which is removed. What follows is wrapped by collect_and_wrap.
void pass_plain_delimiters(Document& doc, NodeId body, std::size_t& count) {
  for (NodeId t : doc.descendants_preorder(body)) {
    dom::poll_give_up();
    // The list of nodes was made before the loop began to detach some of them.
    if (!doc.is_text(t) || doc.parent(t) == dom::kNoNode || !in_tree(doc, t)) continue;
    // The search for "--" is cheap and comes before the walk up the tree. Texts already inside a
    // kv-sig are refused here, so a second delimiter within a signature does not split it again.
    if (doc.text(t).find("--") == std::string::npos || !outside_marked_blocks(doc, t)) continue;
    const std::string norm = nbsp_to_space(doc.text(t));
    bool in_pre = false;
    for (NodeId a = doc.parent(t); a != dom::kNoNode && !in_pre; a = doc.parent(a)) in_pre = named(doc, a, "pre");
    // In a pre the line breaks are real, so the text is always tried there; elsewhere a literal
    // delimiter line has to be present.
    if (in_pre || norm.find("\n-- \n") != std::string::npos || norm.find("\n--\n") != std::string::npos) {
      const auto m = sig_split_regex().match(norm);
      if (!m) continue;
      // The line break before the marker: set in every match, empty at the
      // start.
      const auto& lead = (*m)[1];
      if (!lead) continue;
      const std::size_t split = static_cast<std::size_t>(lead->data() - norm.data()) + lead->size();
      // For a, no-break space, b, line feed, "-- ", line feed, "Ann", the split is at byte 4 of
      // norm. That is 4 characters, and offset_of_chars turns them into byte 5 of the original,
      // where the no-break space takes two bytes.
      const std::size_t chars = text::char_count(std::string_view(norm).substr(0, split));
      const std::string own = doc.text(t);
      const std::size_t cut = offset_of_chars(own, chars);
      std::string tail = own.substr(cut);
      // The delimiter line itself goes: "Hi\n-- \nAnn" leaves "Hi\n" in the old node and "Ann" in
      // the new one.
      if (const auto strip = sig_strip_regex().match(tail)) {
        if (const auto& marker = (*strip)[0]) tail.erase(0, marker->size());
      }
      doc.set_text(t, own.substr(0, cut));
      const NodeId rest = doc.create_text(tail);
      doc.insert_after(t, rest);
      collect_and_wrap(doc, rest, count);
      continue;
    }
    if (trim(norm) != "--") continue;
    // The delimiter has to be alone on its line. No sibling, a br or a block on either side counts
    // as the edge of a line.
    auto line_edge = [&](NodeId s) { return s == dom::kNoNode || named(doc, s, "br") || is_block_element(doc, s); };
    if (!line_edge(doc.previous_sibling(t)) || !line_edge(doc.next_sibling_of(t))) continue;
    NodeId start = dom::kNoNode;
    NodeId p = doc.parent(t);
    // An element below the body that shows nothing but the delimiter. The image test is needed
    // because images leave no trace in the collected text.
    auto lone_container = [&](NodeId e) {
      return doc.is_element(e) && e != body && lines_joined(doc, e) == "--" &&
             !contains_image(doc, doc.descendants_preorder(e));
    };
    if (lone_container(p)) {
      if (named_one_of(doc, p, kTable)) continue;
      bool table = false;
      // Climbs to the outermost element that holds just the delimiter. For a div with a span with
      // "--", followed by a div with "Ann", p moves from the span to the div, and the signature
      // starts at the div with "Ann".
      for (NodeId e = doc.parent(p); lone_container(e); e = doc.parent(p)) {
        if (named_one_of(doc, e, kTable)) {
          table = true;
          break;
        }
        p = e;
      }
      if (table) continue;
      // The next sibling has to be read before detaching, which cuts the link to it.
      start = doc.next_sibling_of(p);
      doc.detach_node(p);
    } else {
      const NodeId next = doc.next_sibling_of(t);
      // The br that ends the delimiter's line goes with it, or an empty line would stay behind.
      if (named(doc, next, "br")) {
        start = doc.next_sibling_of(next);
        doc.detach_node(next);
      } else {
        start = next;
      }
      doc.detach_node(t);
    }
    if (start != dom::kNoNode) collect_and_wrap(doc, start, count);
  }
}

// Marks the elements that mail programs label as signatures, in place and without a wrapper. An
// outer one comes first in document order, and once it has kv-sig, a labelled element inside it is
// refused by outside_marked_blocks.
void pass_marked_blocks(Document& doc, NodeId body, std::size_t& count) {
  for (NodeId s : doc.descendants_preorder(body)) {
    dom::poll_give_up();
    if (!is_signature_element(doc, s) || !in_tree(doc, s)) continue;
    if (!outside_marked_blocks(doc, s) || is_blank_node(doc, s)) continue;
    // Looks back over blank siblings for the element that holds the delimiter in front of the
    // signature. Its class is tested before its content, since an element showing "--" is not
    // blank and would end the search.
    for (NodeId p = doc.previous_sibling(s); p != dom::kNoNode;) {
      const NodeId prev = doc.previous_sibling(p);
      if (has_class(doc, p, "gmail_signature_prefix")) {
        if (const NodeId br = doc.next_sibling_of(p); named(doc, br, "br")) doc.detach_node(br);
        doc.detach_node(p);
        break;
      }
      if (!is_blank_node(doc, p)) break;
      p = prev;
    }
    const NodeId first = first_content_node(doc, doc.descendants_preorder(s));
    // The first content may be an image, and then there is no delimiter to remove.
    if (doc.is_text(first)) {
      const std::string& t = doc.text(first);
      const auto m = sig_lead_regex().match(t);
      // The whole match: set in every match.
      const auto& marker = m ? (*m)[0] : std::nullopt;
      if (marker) {
        // marker points into the node's own text, so the rest has to be copied before set_text
        // replaces that text.
        const std::string rest = t.substr(static_cast<std::size_t>(marker->data() - t.data()) + marker->size());
        doc.set_text(first, rest);
        // When the delimiter was all the text, the br after it would leave an empty first line, so
        // it goes too.
        if (quotes::only_whitespace(rest))
          if (const NodeId br = doc.next_sibling_of(first); named(doc, br, "br")) doc.detach_node(br);
      }
    }
    doc.set_element_attribute(s, "class", with_suffix(doc.attr(s, "class"), " ", "kv-sig"));
    const std::string_view sig_style = kMarkedStyles[5].second;
    // Added after the element's own declarations, so that these win over earlier ones of the same
    // property unless those are marked important.
    doc.set_element_attribute(s, "style", with_suffix(doc.attr(s, "style"), ";", sig_style));
    ++count;
  }
}

// The marker search of a forwarded header block: header nodes and header, or nothing.
std::optional<std::pair<std::vector<NodeId>, ForwardHeader>> marker_search(const Document& doc, NodeId body,
                                                                            std::size_t limit, bool lenient,
                                                                            const DocumentOrder& order) {
  // The position where the last rejected attempt ended. Markers up to there belong to nodes
  // already tried, and going through them again would give the same result.
  std::size_t last = 0;
  bool have_last = false;
  for (NodeId n : doc.descendants_preorder(body)) {
    dom::poll_give_up();
    if (!doc.is_text(n)) continue;
    const std::size_t pos = order[n];
    if (pos > limit || (have_last && pos <= last)) continue;
    const int kind = classify_marker_line(doc.text(n));
    // A separator of a quoted earlier message starts a card just in lenient mode, because it also
    // introduces ordinary replies.
    if (!(kind == 0 || (kind == 1 && lenient))) continue;
    if (ancestor_has_class(doc, n, "kv-fwd-head")) continue;
    bool refused = false;
    // Every blockquote around the marker has to allow it: the marker must be the first thing the
    // quote shows, and the quote must not be a reply with an attribution or a reply's class.
    // Otherwise the forward belongs to the quoted text.
    for (NodeId a = doc.parent(n); a != dom::kNoNode && !refused; a = doc.parent(a)) {
      if (!named(doc, a, "blockquote")) continue;
      NodeId prev_el = doc.previous_sibling(a);
      while (prev_el != dom::kNoNode && !doc.is_element(prev_el)) prev_el = doc.previous_sibling(prev_el);
      refused = first_content_node(doc, doc.descendants_preorder(a)) != n || has_class(doc, a, "gmail_quote") ||
                !find_attribution(doc, a).empty() || has_class(doc, prev_el, "moz-cite-prefix");
    }
    if (refused) continue;
    // Widens from the marker text to the largest element that is all header, stopping below the
    // body and any blockquote. Marker lines alone pass is_header_block, so the climb works before
    // a field has been seen.
    NodeId a = n;
    for (NodeId p = doc.parent(a); doc.is_element(p) && p != body && !named(doc, p, "blockquote") &&
                                   is_header_block(doc, p);
         p = doc.parent(a))
      a = p;
    std::vector<NodeId> nodes{a};
    // Fields may stand in siblings after the marker. Blank nodes and further header blocks are
    // taken in, and an hr or the first message text ends the header.
    for (NodeId s = doc.next_sibling_of(a); s != dom::kNoNode; s = doc.next_sibling_of(s)) {
      if (named(doc, s, "hr") || (!is_blank_node(doc, s) && !is_header_block(doc, s))) break;
      nodes.push_back(s);
    }
    // Marker lines alone (a bare "Forwarded message" rule) hold no header.
    if (first_plain_line(doc, nodes)) {
      ForwardHeader h = parse_forward_header_of_nodes(doc, nodes);
      if (h.count > 0) return std::pair{std::move(nodes), std::move(h)};
    }
    last = max_order_index(doc, nodes.back(), order);
    have_last = true;
  }
  return std::nullopt;
}

// Joins neighbouring text nodes into the first of them, because the later passes judge one text
// node at a time: "-" next to "-" would not be seen as a delimiter.
void merge_adjacent_text(Document& doc, NodeId body) {
  for (NodeId n : doc.descendants_preorder(body)) {
    dom::poll_give_up();
    // A copy, since detaching changes the list of children being walked.
    const std::vector<NodeId> kids(doc.children(n).begin(), doc.children(n).end());
    NodeId run = dom::kNoNode;
    for (NodeId k : kids) {
      dom::poll_give_up();
      if (!doc.is_text(k)) {
        // Any other node, a comment too, ends the run.
        run = dom::kNoNode;
        continue;
      }
      if (run == dom::kNoNode) {
        run = k;
        continue;
      }
      doc.set_text(run, doc.text(run) + doc.text(k));
      doc.detach_node(k);
    }
  }
}

// `header_block`: the forward header block of the page as it stands, when
// already looked for (null otherwise).
std::size_t fold_quotes(Document& doc, NodeId body, const QuoteMarkOptions& options, const NodeId* header_block) {
  struct Candidate {
    NodeId node;
    // Such a quote has no element around it: it starts at the header and runs to the end of the
    // parent.
    bool reply_header;
  };
  std::vector<Candidate> candidates;
  auto is_candidate = [&](NodeId n) {
    return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& c) {
      dom::poll_give_up();
      return c.node == n;
    });
  };
  const auto all = doc.descendants_preorder(body);
  for (NodeId n : all) {
    dom::poll_give_up();
    if (!doc.is_element(n)) continue;
    const auto id = doc.attr(n, "id");
    const bool header_id = id && (*id == "appendonsend" || (id->size() > 12 && id->starts_with("divRplyFwdMsg")) ||
                                  *id == "mail-editor-reference-message-container");
    const auto type = doc.attr(n, "type");
    bool cite = false;
    // The type has to be cite in any case; the length test spares the copy for other values.
    if (named(doc, n, "blockquote") && type && type->size() == 4) {
      std::string t(*type);
      for (char& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      cite = t == "cite";
    }
    if (cite || has_class(doc, n, "gmail_quote") || has_class(doc, n, "moz-cite-prefix") ||
        has_class(doc, n, "yahoo_quoted") || has_class(doc, n, "protonmail_quote") || header_id)
      candidates.push_back({n, header_id});
  }
  // A plain blockquote has no mark of its own and counts just when an attribution line stands
  // before it.
  for (NodeId n : all) {
    dom::poll_give_up();
    if (named(doc, n, "blockquote") && !is_candidate(n) && !find_attribution(doc, n).empty())
      candidates.push_back({n, false});
  }
  if (const NodeId block = header_block ? *header_block : find_forward_header_block(doc, body);
      block != dom::kNoNode && !is_candidate(block))
    candidates.push_back({block, true});
  const DocumentOrder order = document_order(doc, body);
  // The three searches add candidates one after the other, so they are sorted before grouping,
  // which relies on outer and earlier ones coming first.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const Candidate& a, const Candidate& b) { return by_document_order(a.node, b.node, order); });

  std::vector<std::vector<NodeId>> groups;
  for (const auto& c : candidates) {
    dom::poll_give_up();
    // A candidate around a card would hide the forwarded message with it, and the head of a card
    // is no quote.
    if (contains_forward_card(doc, c.node) || self_or_ancestor_has_class(doc, c.node, "kv-fwd-head")) continue;
    if (std::any_of(groups.begin(), groups.end(), [&](const auto& g) { return inside_any(doc, c.node, g); })) continue;
    // A candidate inside another is folded along with it. An outer one that holds a card does not
    // count, as it has been refused itself.
    if (std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& o) {
          return o.node != c.node && doc.is_ancestor(o.node, c.node) && !contains_forward_card(doc, o.node);
        }))
      continue;
    std::vector<NodeId> group;
    if (c.reply_header) {
      NodeId start = c.node;
      // Goes back over blank nodes for a rule or an appendonsend element. start moves just when
      // one is found: for hr, br, header, old text the group is all four, while blanks with no
      // rule before them stay outside.
      for (NodeId p = doc.previous_sibling(c.node); p != dom::kNoNode; p = doc.previous_sibling(p)) {
        if (named(doc, p, "hr") || (doc.is_element(p) && doc.attr(p, "id") == "appendonsend")) {
          start = p;
          continue;
        }
        if (!is_blank_node(doc, p)) break;
      }
      for (NodeId s = start; s != dom::kNoNode; s = doc.next_sibling_of(s)) group.push_back(s);
    } else if (has_class(doc, c.node, "moz-cite-prefix")) {
      group.push_back(c.node);
      // Takes the blank siblings and the first one that shows something, which is the quoted text
      // the prefix introduces.
      for (NodeId s = doc.next_sibling_of(c.node); s != dom::kNoNode; s = doc.next_sibling_of(s)) {
        group.push_back(s);
        if (!is_blank_node(doc, s)) break;
      }
    } else if (auto attribution = find_attribution(doc, c.node); !attribution.empty()) {
      group = std::move(attribution);
      group.push_back(c.node);
    } else {
      group.push_back(c.node);
    }
    groups.push_back(std::move(group));
  }
  if (groups.empty()) return 0;

  const auto content = content_nodes(doc, all);
  std::vector<NodeId> signatures;
  for (NodeId n : all)
    if (is_signature_element(doc, n)) signatures.push_back(n);
  std::vector<std::vector<NodeId>> kept;
  auto outside_kept_and_signatures = [&](NodeId n) {
    return !inside_any(doc, n, signatures) &&
           std::none_of(kept.begin(), kept.end(), [&](const auto& g) { return inside_any(doc, n, g); });
  };
  // Works from the last quote backwards. With a quote, a reply and a second quote, the second is
  // kept; the first has the reply after it and ends the loop. Every group further up has that
  // reply after it as well, so stopping is enough.
  for (auto g = groups.rbegin(); g != groups.rend(); ++g) {
    std::size_t end = 0;
    for (NodeId n : *g) end = std::max(end, max_order_index(doc, n, order));
    const bool own_text_after = std::any_of(content.begin(), content.end(), [&](NodeId c) {
      return order[c] > end && !inside_any(doc, c, *g) && outside_kept_and_signatures(c);
    });
    if (own_text_after) break;
    kept.push_back(*g);
  }
  // Folding is given up when nothing but quotes and signatures would be left, since the message
  // would then look empty.
  if (kept.empty() || std::none_of(content.begin(), content.end(), outside_kept_and_signatures)) return 0;
  for (const auto& g : kept) {
    const NodeId wrapper = create_marked_element(doc, "div", "kv-quote");
    if (options.quotes_expanded) {
      doc.set_element_attribute(wrapper, "style", kQuoteShown);
      doc.set_element_attribute(wrapper, "open", "");
    } else {
      doc.set_element_attribute(wrapper, "style", kHidden);
    }
    // The wrapper takes its place before the first node is moved into it. The nodes of a group are
    // siblings in order, so appending them one by one keeps that order.
    doc.insert_before(g.front(), wrapper);
    for (NodeId n : g) doc.append_child(wrapper, n);
  }
  return kept.size();
}

}  // namespace

QuoteMarkOptions default_quote_mark_options() { return {}; }

// The element is not in the tree yet; the caller has to insert it. The text is added as a text
// node, so markup in a header value is shown as characters.
NodeId create_marked_element(Document& doc, std::string_view tag, std::string_view cls,
                             const std::optional<std::string>& t) {
  const NodeId el = doc.create_element(tag);
  doc.set_element_attribute(el, "class", cls);
  for (const auto& [name, style] : kMarkedStyles)
    if (name == cls) doc.set_element_attribute(el, "style", style);
  if (t) doc.append_child(el, doc.create_text(*t));
  return el;
}

// Replaces the header nodes by a card and moves every sibling after them into its body. The nodes
// have to be siblings in document order, since the first gives the card's place and the last the
// start of the body.
void build_forward_card(Document& doc, const std::vector<NodeId>& header_nodes, const ForwardHeader& header,
                        const QuoteMarkOptions& options) {
  if (header_nodes.empty()) return;
  const NodeId card = create_marked_element(doc, "div", "kv-fwd");
  doc.set_element_attribute(card, "role", "group");
  doc.set_element_attribute(card, "aria-label", options.forwarded_title);
  const NodeId head = create_marked_element(doc, "div", "kv-fwd-head");
  if (header.from) doc.append_child(head, create_marked_element(doc, "div", "kv-fwd-from", *header.from));
  if (header.date) doc.append_child(head, create_marked_element(doc, "div", "kv-fwd-meta", *header.date));
  auto keyed = [&](const std::optional<std::string>& value, const std::string& label) {
    // A missing or empty value leaves out the whole row, label included.
    if (!value || value->empty()) return;
    const NodeId row = create_marked_element(doc, "div", "kv-fwd-meta");
    doc.append_child(row, create_marked_element(doc, "span", "kv-fwd-k", label));
    doc.append_child(row, doc.create_text(" " + *value));
    doc.append_child(head, row);
  };
  keyed(header.subject, options.subject_label);
  keyed(header.to, options.to_label);
  keyed(header.cc, options.cc_label);
  const NodeId fwd_body = create_marked_element(doc, "div", "kv-fwd-body");
  doc.append_child(card, head);
  doc.append_child(card, fwd_body);

  // The card goes in while the header nodes still hold the place; they are detached further down.
  doc.insert_before(header_nodes.front(), card);
  std::vector<NodeId> rest;
  for (NodeId s = doc.next_sibling_of(header_nodes.back()); s != dom::kNoNode; s = doc.next_sibling_of(s)) rest.push_back(s);
  for (NodeId s : rest) doc.append_child(fwd_body, s);

  // Rules and appendonsend elements before the card separated the forward from the text above and
  // are removed. Blank nodes between them are stepped over and stay.
  for (NodeId p = doc.previous_sibling(card); p != dom::kNoNode;) {
    if (!is_blank_node(doc, p) && !named(doc, p, "hr")) break;
    const NodeId prev = doc.previous_sibling(p);
    if (named(doc, p, "hr") || (doc.is_element(p) && doc.attr(p, "id") == "appendonsend")) doc.detach_node(p);
    p = prev;
  }
  for (NodeId h : header_nodes) doc.detach_node(h);

  // Lifts the card out of blockquotes that show nothing else, one level a turn and at most 32, so
  // that a forward wrapped in quotes is not drawn as quoted text.
  for (int i = 0; i < 32; ++i) {
    const NodeId bq = doc.parent(card);
    if (!named(doc, bq, "blockquote") || doc.parent(bq) == dom::kNoNode) break;
    const auto& kids = doc.children(bq);
    if (!std::all_of(kids.begin(), kids.end(), [&](NodeId k) { return k == card || is_blank_node(doc, k); })) break;
    // Moving the nodes changes the list that kids refers to, so a copy is walked.
    const std::vector<NodeId> moving(kids.begin(), kids.end());
    for (NodeId k : moving) doc.insert_before(bq, k);
    doc.detach_node(bq);
  }
  // Comes after the lifting: inside the blockquote this line would count as other content and keep
  // the card there.
  if (options.forwarder_name && !options.forwarder_name->empty()) {
    const NodeId by = create_marked_element(doc, "div", "kv-fwd-by",
                                            options.forwarded_by_label + " " + *options.forwarder_name);
    doc.insert_before(card, by);
  }
}

std::size_t mark_signatures(Document& doc, NodeId body) {
  std::size_t count = 0;
  // Labelled elements go first. A "--" inside one is then already under kv-sig and does not start
  // a second signature.
  pass_marked_blocks(doc, body, count);
  pass_plain_delimiters(doc, body, count);
  return count;
}

// Runs the passes in the order they depend on: texts are joined first, cards come before quotes so
// that a forward is not folded as a reply, and signatures come last so that those in quotes are
// left alone. Without a body or a find, an empty outcome is returned.
Outcome mark_quote_structure(Document& doc, const QuoteMarkOptions& options) {
  const NodeId body = find_body(doc);
  if (body == dom::kNoNode) return {};
  merge_adjacent_text(doc, body);

  std::size_t cards = 0;
  // The block found last, while no card has been built after it.
  NodeId header_block = dom::kNoNode;
  bool header_known = false;
  while (cards < kMaxForwardCards) {
    const NodeId block = find_forward_header_block(doc, body);
    header_block = block;
    header_known = true;
    // Built anew each time round, as every card adds and moves nodes.
    const DocumentOrder order = document_order(doc, body);
    const bool hinted = options.forwarded_hint == 1;
    // Without the hint a marker has to come no later than the header block found; one further down
    // belongs to an earlier message. With no block, or with the hint, the whole body is searched.
    const std::size_t limit = (block != dom::kNoNode && !hinted) ? order[block] : SIZE_MAX;
    std::optional<std::pair<std::vector<NodeId>, ForwardHeader>> found;
    // With a hint of 1 the first header block becomes a card even when no marker line precedes it.
    // If it cannot be parsed, the marker search runs in its lenient form.
    if (block != dom::kNoNode && hinted && cards == 0) {
      ForwardHeader h = parse_forward_header_of_nodes(doc, {block});
      if (h.count > 0) found = std::pair{std::vector<NodeId>{block}, std::move(h)};
    }
    if (!found) found = marker_search(doc, body, limit, hinted && cards == 0, order);
    if (!found) break;
    build_forward_card(doc, found->first, found->second, options);
    // The block found was that of the tree before this card. When the loop ends by finding
    // nothing, the flag stays set and fold_quotes can use the result without searching again.
    header_known = false;
    ++cards;
  }

  const std::size_t quotes = fold_quotes(doc, body, options, header_known ? &header_block : nullptr);
  const std::size_t marked = mark_signatures(doc, body);
  if (cards == 0 && quotes == 0 && marked == 0) return {};

  // Read again because the passes have added wrappers and moved nodes.
  const auto all = doc.descendants_preorder(body);
  if (options.signature_label) {
    for (NodeId n : all) {
      if (!has_class(doc, n, "kv-sig")) continue;
      doc.set_element_attribute(n, "role", "group");
      doc.set_element_attribute(n, "aria-label", *options.signature_label);
    }
  }
  std::size_t folds = 0;
  if (options.signature_fold != 0) {
    // The fold wrapper is a div, so signatures under a p or an inline element get none; those in
    // cards and quotes are left out too. A setting of 1 shows the signature, any other value
    // except 0 hides it.
    for (NodeId sig : outside_text_formatting(doc, standalone_signatures(doc, all))) {
      const NodeId wrapper = create_marked_element(doc, "div", "kv-sigfold");
      if (options.signature_fold == 1) {
        doc.set_element_attribute(wrapper, "style", kSigFoldShown);
        doc.set_element_attribute(wrapper, "open", "");
      } else {
        doc.set_element_attribute(wrapper, "style", kHidden);
      }
      doc.insert_before(sig, wrapper);
      doc.append_child(wrapper, sig);
      ++folds;
    }
  }
  // The third value counts folds, not signatures: with folding off it is 0 even when some were
  // marked.
  return Outcome{true, quotes, folds, cards};
}

// The open attribute is the state. Elements already in the wanted state are neither touched nor
// counted, so a second call with the same arguments returns 0. The style is replaced as a whole,
// and shown_style has to be the one that belongs to the class.
std::size_t set_fold_state_by_class(Document& doc, std::string_view cls, std::string_view shown_style, bool show) {
  const NodeId body = find_body(doc);
  if (body == dom::kNoNode) return 0;
  std::size_t changed = 0;
  for (NodeId n : doc.descendants_preorder(body)) {
    dom::poll_give_up();
    if (!has_class(doc, n, cls)) continue;
    const bool open = doc.has_attr(n, "open");
    if (show && !open) {
      doc.set_element_attribute(n, "open", "");
      doc.set_element_attribute(n, "style", shown_style);
      ++changed;
    } else if (!show && open) {
      doc.remove_attr(n, "open");
      doc.set_element_attribute(n, "style", kHidden);
      ++changed;
    }
  }
  return changed;
}

// Gives the text of the first signature that lies in no card or quote, or nothing when there is
// none or it shows no text, as with an image alone.
std::optional<std::string> extract_signature_text(std::string_view html, int forwarded_hint) {
  Document doc = Document::parse(html);
  QuoteMarkOptions options = default_quote_mark_options();
  options.forwarded_hint = forwarded_hint;
  if (!mark_quote_structure(doc, options).changed) return std::nullopt;
  const NodeId body = find_body(doc);
  const auto sigs = standalone_signatures(doc, doc.descendants_preorder(body));
  if (sigs.empty()) return std::nullopt;
  std::size_t budget = SIZE_MAX;
  std::string t;
  collect_text(doc, sigs.front(), false, budget, t);
  std::string out;
  std::size_t start = 0;
  // Each line is collapsed and the empty ones are dropped, so "Ann\n\n  Sales" becomes
  // "Ann\nSales", with no line feed at either end.
  for (;;) {
    const auto lf = t.find('\n', start);
    const std::string line = quotes::collapse_whitespace(
        std::string_view(t).substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    if (!line.empty()) out += (out.empty() ? "" : "\n") + line;
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace kelv::mailview::page
