/*
 * Reads a WebDAV multistatus body into one DavResponse per response element. parse_multistatus
 * lets expat call the handlers, which append nodes to a Reader, and only after the whole document
 * has parsed does read_response walk them. That order matters because a node's end is set when its
 * element closes. Limits and forbidden declarations stop the parse through Reader::stop, and
 * nothing read so far is returned.
 */
#include "core/carddav/multistatus.h"

#include <expat.h>

#include <algorithm>
#include <memory>

#include "base/text/header_text.h"

namespace kelv::core::carddav {

namespace {

namespace text = base::text;

enum class Ns : unsigned char { Other, Dav, CardDav };

// The document as a flat pre-order list: a node's descendants are the nodes
// after it up to its `end`.
struct Node {
  Ns ns = Ns::Other;
  std::string local;
  std::string text;
  std::size_t parent = 0;
  // Index just past the last descendant. For a response (0) holding href (1) and propstat (2) with
  // prop (3), the ends are 4, 2, 4 and 4.
  std::size_t end = 0;
  bool is(Ns n, std::string_view l) const { return ns == n && local == l; }
};

struct Reader {
  std::vector<Node> nodes;
  // Indices of the elements not yet closed, innermost last. Indices stay valid when nodes
  // reallocates; pointers would not.
  std::vector<std::size_t> open;
  std::string refusal;
  std::size_t max_responses = SIZE_MAX;
  std::size_t responses = 0;
  bool too_many_responses = false;
  XML_Parser parser = nullptr;

  void stop(std::string why) {
    // The first reason is kept, as handlers may still be called after a stop. XML_FALSE makes the
    // stop final, so XML_Parse reports an error.
    if (refusal.empty()) refusal = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }
};

// The reader's own messages are English, as expat's are. Expat hands qualified names as "namespace" + '\x1f' + "local".
constexpr char kSeparator = '\x1f';

void on_start(void* data, const XML_Char* name, const XML_Char**) {
  auto& r = *static_cast<Reader*>(data);
  // Both limits count elements of every namespace and are checked before the node is added, so
  // neither list grows past its limit.
  if (r.open.size() >= kMaxXmlDepth) return r.stop("elements nested too deep");
  if (r.nodes.size() >= kMaxXmlElements) return r.stop("too many elements");
  std::string_view q(name);
  Node n;
  // Only the two namespaces we read keep their names and texts.
  if (auto sep = q.rfind(kSeparator); sep != std::string_view::npos) {
    const std::string_view ns = q.substr(0, sep);
    n.ns = ns == kDavNs ? Ns::Dav : ns == kCardDavNs ? Ns::CardDav : Ns::Other;
    // An element of another namespace still gets a node, without name or text, so that the nesting
    // and the ends stay right.
    if (n.ns != Ns::Other) n.local = std::string(q.substr(sep + 1));
  }
  if (n.is(Ns::Dav, "response") && ++r.responses > r.max_responses) {
    r.too_many_responses = true;
    return r.stop("too many responses");
  }
  n.parent = r.open.empty() ? r.nodes.size() : r.open.back();
  r.open.push_back(r.nodes.size());
  r.nodes.push_back(std::move(n));
}

void on_end(void* data, const XML_Char*) {
  auto& r = *static_cast<Reader*>(data);
  if (r.open.empty()) return;
  r.nodes[r.open.back()].end = r.nodes.size();
  r.open.pop_back();
}

void on_text(void* data, const XML_Char* s, int len) {
  auto& r = *static_cast<Reader*>(data);
  if (r.open.empty()) return;
  Node& n = r.nodes[r.open.back()];
  // Expat may deliver one text in several pieces, hence the append. Text belongs to the innermost
  // open element alone, not to its ancestors.
  if (n.ns != Ns::Other) n.text.append(s, static_cast<std::size_t>(len));
}

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  // With no document type declaration, a document cannot define entities of its own that expand
  // into large texts.
  static_cast<Reader*>(data)->stop("document type declaration refused");
}

void on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
               const XML_Char*, const XML_Char*) {
  static_cast<Reader*>(data)->stop("entity declaration refused");
}

CoreError unreadable(std::string_view why) {
  return CoreError::message(base::texts::coded(base::texts::CoreText::Carddav_unreadable_response, why));
}

std::optional<std::string> trimmed_or_none(const std::string& s) {
  auto t = text::trim_ascii_space(s);
  if (t.empty()) return std::nullopt;
  return std::string(t);
}

// The trimmed text of the first DAV:href among the descendants of `i`;
// none when there is none or it has no text.
std::optional<std::string> first_href(const std::vector<Node>& nodes, std::size_t i) {
  for (std::size_t k = i + 1; k < nodes[i].end; ++k) {
    if (nodes[k].is(Ns::Dav, "href")) {
      // An empty first href ends the search; a later one is not tried.
      if (nodes[k].text.empty()) return std::nullopt;
      return std::string(text::trim_ascii_space(nodes[k].text));
    }
  }
  return std::nullopt;
}

// The first child of `i` with this name, or none.
std::optional<std::size_t> child(const std::vector<Node>& nodes, std::size_t i, Ns ns, std::string_view local) {
  // Jumping to the end of each node skips its descendants, so only direct children are compared.
  for (std::size_t k = i + 1; k < nodes[i].end; k = nodes[k].end) {
    if (nodes[k].is(ns, local)) return k;
  }
  return std::nullopt;
}

void read_propstat(const std::vector<Node>& nodes, std::size_t ps, DavResponse& out) {
  // Walks all descendants, so the prop element between needs no step of its own. When a property
  // repeats, the later value replaces the earlier, even with none; isAddressBook is only ever set.
  for (std::size_t k = ps + 1; k < nodes[ps].end; ++k) {
    const Node& n = nodes[k];
    if (n.is(Ns::CardDav, "addressbook-home-set")) {
      out.homeSetHref = first_href(nodes, k);
    } else if (n.is(Ns::CardDav, "address-data")) {
      // Card data is kept untrimmed, unlike the display name.
      out.addressData = n.text.empty() ? std::nullopt : std::optional<std::string>(n.text);
    } else if (n.is(Ns::Dav, "resourcetype")) {
      if (child(nodes, k, Ns::CardDav, "addressbook")) out.isAddressBook = true;
    } else if (n.is(Ns::Dav, "displayname")) {
      out.displayName = trimmed_or_none(n.text);
    } else if (n.is(Ns::Dav, "current-user-principal")) {
      out.principalHref = first_href(nodes, k);
    }
  }
}

DavResponse read_response(const std::vector<Node>& nodes, std::size_t r) {
  DavResponse out;
  if (auto h = child(nodes, r, Ns::Dav, "href")) out.href = std::string(text::trim_ascii_space(nodes[*h].text));
  for (std::size_t k = r + 1; k < nodes[r].end; k = nodes[k].end) {
    if (!nodes[k].is(Ns::Dav, "propstat")) continue;
    if (auto st = child(nodes, k, Ns::Dav, "status")) {
      const std::string& s = nodes[*st].text;
      // Servers group properties by status: "HTTP/1.1 200 OK" is read, "HTTP/1.1 404 Not Found" is
      // skipped so that its empty properties do not overwrite found ones. A missing or empty
      // status counts as success.
      if (!s.empty() && s.find(" 200") == std::string::npos) continue;
    }
    read_propstat(nodes, k, out);
  }
  return out;
}

}  // namespace

Result<std::vector<DavResponse>> parse_multistatus(std::string_view body, std::size_t max_cards) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
      XML_ParserCreateNS("UTF-8", kSeparator), &XML_ParserFree);
  if (!parser) return fail(unreadable("out of memory"));
  Reader reader;
  reader.parser = parser.get();
  reader.max_responses = max_cards;
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(parser.get(), on_start, on_end);
  XML_SetCharacterDataHandler(parser.get(), on_text);
  XML_SetStartDoctypeDeclHandler(parser.get(), on_doctype);
  XML_SetEntityDeclHandler(parser.get(), on_entity);
  XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
  // Fed in slices: expat takes an int length.
  constexpr std::size_t kSlice = 1 << 20;
  std::size_t pos = 0;
  // The body runs at least once, so an empty answer also reaches expat as a final slice and is
  // refused as a document without elements. A body of 2.5 MiB goes in as 1, 1 and 0.5 MiB, with
  // last true for the third only.
  do {
    const std::size_t n = std::min(kSlice, body.size() - pos);
    const bool last = pos + n == body.size();
    if (XML_Parse(parser.get(), body.data() + pos, static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
        XML_STATUS_OK) {
      // Our own reasons come first: after a stop, expat's error code would say only that parsing
      // was aborted.
      if (reader.too_many_responses)
        return fail(CoreError::message(base::texts::coded(base::texts::CoreText::Carddav_too_many_cards, max_cards)));
      if (!reader.refusal.empty()) return fail(unreadable(reader.refusal));
      const auto line = XML_GetCurrentLineNumber(parser.get());
      return fail(unreadable(std::string(XML_ErrorString(XML_GetErrorCode(parser.get()))) + " (line " +
                             std::to_string(line) + ")"));
    }
    pos += n;
  } while (pos < body.size());
  std::vector<DavResponse> out;
  for (std::size_t i = 0; i < reader.nodes.size(); ++i) {
    if (reader.nodes[i].is(Ns::Dav, "response")) out.push_back(read_response(reader.nodes, i));
  }
  return out;
}

}  // namespace kelv::core::carddav
