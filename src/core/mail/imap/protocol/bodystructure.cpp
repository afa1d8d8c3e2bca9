/*
 * Turns a tokenized BODYSTRUCTURE value into a tree of BodyStructure nodes and classifies a
 * message from that tree alone. parse_bodystructure chooses by the first element: a list there
 * means a multipart, whose children are parsed by recursion, and text means a single part with its
 * fields at fixed positions. Both shapes hand what follows to tail_extensions. An error from a
 * nested part is passed up unchanged, so one bad part fails the whole parse.
 */
#include "core/mail/imap/protocol/bodystructure.h"

namespace kelv::core::mail::imap {

std::optional<std::string> BodyStructure::param(std::string_view name) const {
  for (const auto& [k, v] : params)
    if (ascii_iequals(k, name)) return v;
  return std::nullopt;
}

namespace {

using Err = std::unexpected<std::string>;

// NIL gives an empty list, and an odd count is refused because names and values alternate: four
// strings make two pairs. Order and duplicates are kept, and BodyStructure::param returns the
// first match.
std::expected<Params, std::string> params_of(const Value& v) {
  Params out;
  if (v.is_nil()) return out;
  if (!v.is_list() || v.list.size() % 2 != 0) return Err("body parameters: pairs expected");
  for (std::size_t i = 0; i + 1 < v.list.size(); i += 2) {
    if (!v.list[i].is_textual() || !v.list[i + 1].is_textual()) return Err("body parameters: strings expected");
    out.emplace_back(v.list[i].text, v.list[i + 1].text);
  }
  return out;
}

// The two layers differ: a malformed field is an error, while NIL is a success that holds no
// disposition.
std::expected<std::optional<Disposition>, std::string> disposition_of(const Value& v) {
  if (v.is_nil()) return std::optional<Disposition>();
  if (!v.is_list() || v.list.size() < 2 || !v.list[0].is_textual())
    return Err("body disposition: list expected");
  auto p = params_of(v.list[1]);
  if (!p) return std::unexpected(p.error());
  return std::optional<Disposition>(Disposition{v.list[0].text, std::move(*p)});
}

std::vector<std::string> language_of(const Value& v) {
  std::vector<std::string> out;
  if (v.is_textual()) out.push_back(v.text);
  else if (v.is_list())
    for (const Value& l : v.list)
      if (l.is_textual()) out.push_back(l.text);
  return out;
}

// Disposition, language, location and further extensions from index i on.
std::expected<void, std::string> tail_extensions(BodyStructure& b, const std::vector<Value>& f, std::size_t i) {
  // Each step advances i before testing it, so an answer may stop after any field. For a text part
  // i starts at 9: disposition is f[9], language f[10], location f[11], and the rest go to
  // extensions.
  if (i < f.size()) {
    auto d = disposition_of(f[i]);
    if (!d) return std::unexpected(d.error());
    b.disposition = std::move(*d);
  }
  if (++i < f.size()) b.language = language_of(f[i]);
  if (++i < f.size()) b.location = nstring(f[i]);
  for (++i; i < f.size(); ++i) b.extensions.push_back(f[i]);
  return {};
}

std::optional<std::uint64_t> number_of(const Value& v) {
  if (v.is_number()) return v.number;
  return std::nullopt;
}

}  // namespace

std::expected<BodyStructure, std::string> parse_bodystructure(const Value& v) {
  if (!v.is_list() || v.list.empty()) return Err("body structure: list expected");
  const auto& f = v.list;
  BodyStructure b;
  if (f[0].is_list()) {
    std::size_t i = 0;
    // The leading run of lists is the children; the first element that is not a list has to be the
    // subtype. With two parts followed by "mixed", i stops at 2.
    while (i < f.size() && f[i].is_list()) {
      auto child = parse_bodystructure(f[i]);
      if (!child) return child;
      b.children.push_back(std::move(*child));
      ++i;
    }
    b.type = "MULTIPART";
    if (i >= f.size() || !f[i].is_textual()) return Err("body structure: multipart subtype expected");
    b.subtype = f[i].text;
    if (++i < f.size()) {
      auto p = params_of(f[i]);
      if (!p) return std::unexpected(p.error());
      b.params = std::move(*p);
      auto t = tail_extensions(b, f, i + 1);
      if (!t) return std::unexpected(t.error());
    }
    return b;
  }
  if (f.size() < 7) return Err("body structure: seven fields expected");
  if (!f[0].is_textual() || !f[1].is_textual()) return Err("body structure: media type expected");
  b.type = f[0].text;
  b.subtype = f[1].text;
  auto p = params_of(f[2]);
  if (!p) return std::unexpected(p.error());
  b.params = std::move(*p);
  b.id = nstring(f[3]);
  b.description = nstring(f[4]);
  b.encoding = nstring(f[5]);
  auto size = number_of(f[6]);
  if (!size) return Err("body structure: size expected");
  b.size = *size;
  std::size_t i = 7;
  // The envelope and the carried structure are read only when fields 7 and 8 are lists and field
  // 9, the line count, is present. Extensions then begin at 10.
  if (b.is_message_rfc822() && f.size() >= 10 && f[7].is_list() && f[8].is_list()) {
    auto env = parse_envelope(f[7]);
    if (!env) return std::unexpected(env.error());
    b.envelope = std::make_shared<Envelope>(std::move(*env));
    auto inner = parse_bodystructure(f[8]);
    if (!inner) return inner;
    b.children.push_back(std::move(*inner));
    b.lines = number_of(f[9]);
    i = 10;
  } else if (ascii_iequals(b.type, "TEXT")) {
    if (f.size() < 8) return Err("body structure: line count expected");
    b.lines = number_of(f[7]);
    i = 8;
  }
  if (i < f.size()) {
    b.md5 = nstring(f[i]);
    auto t = tail_extensions(b, f, i + 1);
    if (!t) return std::unexpected(t.error());
  }
  return b;
}

namespace {
void scan_kinds(const BodyStructure& b, bool& reaction, bool& calendar_reply, int depth) {
  // The root is depth 0, so parts below level 64 are not looked at.
  if (depth > 64) return;
  // Tested before the multipart check below, so the disposition of an attached message's own part
  // counts, though nothing inside it does.
  if (b.disposition && ascii_iequals(b.disposition->type, "reaction")) reaction = true;
  if (ascii_iequals(b.type, "text") && ascii_iequals(b.subtype, "calendar")) {
    auto m = b.param("method");
    if (m && ascii_iequals(*m, "REPLY")) calendar_reply = true;
  }
  // Only the parts of a multipart are this message's own: the body of an
  // attached message (a forwarded invitation answer or reaction) is that
  // other message's, and leaves this one ordinary mail.
  if (!b.is_multipart()) return;
  for (const auto& c : b.children) scan_kinds(c, reaction, calendar_reply, depth + 1);
}
}  // namespace

std::optional<std::string> structure_kind(const BodyStructure& b) {
  bool reaction = false, reply = false;
  scan_kinds(b, reaction, reply, 0);
  if (reaction) return "reaction";
  if (reply) return "calendar-reply";
  return std::nullopt;
}

}  // namespace kelv::core::mail::imap
