/*
 * Turns the attribute list of one FETCH response into a FetchItem and answers lookups on it. The
 * parser walks name and value pairs, picks a branch by the upper-cased name and stores message
 * data as section entries, whichever of the BODY[...] or RFC822 names the server used. The lookups
 * search those entries and return a pointer into the item, or null.
 */
#include "core/mail/imap/protocol/fetch_item.h"

#include <limits>

namespace kelv::core::mail::imap {

bool FetchItem::has_flag(std::string_view flag) const {
  for (const auto& f : flags)
    if (ascii_iequals(f, flag)) return true;
  return false;
}

// Entries whose data was NIL are passed over, so a later one can still answer. The origin is not
// looked at: a partial BODY[]<0> is returned as well.
const std::string* FetchItem::whole_message() const {
  for (const auto& s : sections)
    if (s.section.empty() && s.data) return &*s.data;
  return nullptr;
}

const std::string* FetchItem::header_section() const {
  for (const auto& s : sections)
    if ((s.section == "HEADER" || s.section.starts_with("HEADER.FIELDS")) && s.data) return &*s.data;
  return nullptr;
}

// The match is exact and stored sections are upper-cased, so "1.MIME" is found but "1.mime" is
// not.
const std::string* FetchItem::part_text(std::string_view path) const {
  for (const auto& s : sections)
    if (s.section == path && s.data) return &*s.data;
  return nullptr;
}

namespace {

using Err = std::unexpected<std::string>;

std::optional<std::uint32_t> u32(const Value& v) {
  // Refuses larger numbers, which the cast would otherwise cut down to a different, valid-looking
  // value.
  if (!v.is_number() || v.number > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(v.number);
}

// "BODY[HEADER.FIELDS (A B)]<0>" → section and origin.
std::optional<BodySection> section_of(std::string_view name) {
  auto open = name.find('[');
  // Searches from the end, so a ']' inside the section text does not cut it short.
  auto close = name.rfind(']');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  BodySection s;
  s.section = ascii_upper(name.substr(open + 1, close - open - 1));
  std::string_view tail = name.substr(close + 1);
  if (!tail.empty()) {
    if (tail.size() < 3 || tail.front() != '<' || tail.back() != '>') return std::nullopt;
    std::uint64_t n = 0;
    std::string_view digits = tail.substr(1, tail.size() - 2);
    // Nineteen digits always fit in 64 bits, so the sum below cannot overflow.
    if (digits.empty() || digits.size() > 19) return std::nullopt;
    for (char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    s.origin = n;
  }
  return s;
}

}  // namespace

std::expected<FetchItem, std::string> parse_fetch_attributes(std::uint32_t seq, Value list) {
  if (!list.is_list() || list.list.size() % 2 != 0) return Err("FETCH: attribute pairs expected");
  FetchItem item;
  item.seq = seq;
  // When an item is repeated, the later value replaces the earlier one, except that flags,
  // sections and labels accumulate.
  for (std::size_t i = 0; i + 1 < list.list.size(); i += 2) {
    const Value& k = list.list[i];
    Value& v = list.list[i + 1];
    if (k.kind != Value::Kind::Atom) return Err("FETCH: attribute name expected");
    std::string name = ascii_upper(k.text);
    if (name == "UID") {
      auto u = u32(v);
      if (!u) return Err("FETCH: UID out of range");
      item.uid = *u;
    } else if (name == "FLAGS") {
      if (!v.is_list()) return Err("FETCH: flag list expected");
      // Tells an empty FLAGS () from a response that carried no FLAGS at all.
      item.has_flags = true;
      for (Value& f : v.list)
        if (f.kind == Value::Kind::Atom) item.flags.push_back(std::move(f.text));
    } else if (name == "RFC822.SIZE") {
      if (!v.is_number()) return Err("FETCH: size expected");
      item.rfc822_size = v.number;
    } else if (name == "INTERNALDATE") {
      item.internal_date = nstring(v);
    } else if (name == "ENVELOPE") {
      auto e = parse_envelope(std::move(v));
      if (!e) return std::unexpected(e.error());
      item.envelope = std::move(*e);
    } else if (name == "BODYSTRUCTURE" || name == "BODY") {
      // Only the bare name BODY means a structure; with a bracket it fails this comparison and
      // reaches the section branch below.
      auto b = parse_bodystructure(v);
      if (!b) return std::unexpected(b.error());
      item.body_structure = std::move(*b);
    } else if (name.starts_with("BODY[") || name.starts_with("BINARY[")) {
      auto s = section_of(name);
      if (!s) return Err("FETCH: bad section");
      // NIL is accepted and still files an entry, one without data; a list here is an error.
      if (!v.is_nil() && !v.is_textual()) return Err("FETCH: section data expected");
      s->data = nstring(std::move(v));
      item.sections.push_back(std::move(*s));
    } else if (name == "RFC822" || name == "RFC822.HEADER" || name == "RFC822.TEXT") {
      if (!v.is_nil() && !v.is_textual()) return Err("FETCH: message data expected");
      BodySection s;
      s.section = name == "RFC822" ? "" : name == "RFC822.HEADER" ? "HEADER" : "TEXT";
      s.data = nstring(std::move(v));
      item.sections.push_back(std::move(s));
    } else if (name == "X-GM-MSGID" || name == "X-GM-THRID") {
      if (!v.is_number()) return Err("FETCH: Gmail identifier expected");
      (name == "X-GM-MSGID" ? item.gm_msgid : item.gm_thrid) = v.number;
    } else if (name == "X-GM-LABELS") {
      if (v.is_list())
        for (const Value& l : v.list)
          if (l.is_textual()) item.gm_labels.push_back(l.text);
    }
    // Other items (MODSEQ, PREVIEW, ...) are skipped: their value was
    // tokenised, so the framing of the rest is unaffected.
  }
  return item;
}

}  // namespace kelv::core::mail::imap
