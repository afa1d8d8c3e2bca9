/*
 * Converts a tokenised ENVELOPE list into an Envelope, moving the strings out of the values rather
 * than copying them. Fields are taken by position, and the first malformed address list ends the
 * parse with an error naming it.
 */
#include "core/mail/imap/protocol/envelope.h"

namespace kelv::core::mail::imap {

std::optional<std::string> nstring(const Value& v) {
  if (v.is_textual()) return v.text;
  return std::nullopt;
}

std::optional<std::string> nstring(Value&& v) {
  if (v.is_textual()) return std::move(v.text);
  return std::nullopt;
}

namespace {

std::expected<std::vector<Address>, std::string> address_list(Value& v, const char* field) {
  std::vector<Address> out;
  // NIL and an empty list both come out as no addresses.
  if (v.is_nil()) return out;
  if (!v.is_list()) return std::unexpected(std::string("envelope ") + field + ": list expected");
  out.reserve(v.list.size());
  for (Value& a : v.list) {
    if (!a.is_list() || a.list.size() != 4)
      return std::unexpected(std::string("envelope ") + field + ": address expected");
    Address addr{nstring(std::move(a.list[0])), nstring(std::move(a.list[1])), nstring(std::move(a.list[2])),
                 nstring(std::move(a.list[3]))};
    out.push_back(std::move(addr));
  }
  return out;
}

}  // namespace

std::expected<Envelope, std::string> parse_envelope(Value v) {
  // This check keeps f[0] to f[9] in bounds; fields past the tenth are ignored.
  if (!v.is_list() || v.list.size() < 10) return std::unexpected(std::string("envelope: ten fields expected"));
  auto& f = v.list;
  Envelope e;
  // A value that is not textual leaves the field empty instead of failing the parse.
  e.date = nstring(std::move(f[0]));
  e.subject = nstring(std::move(f[1]));
  static constexpr const char* names[] = {"from", "sender", "reply-to", "to", "cc", "bcc"};
  // Runs parallel to names, in wire order: i = 4 reads f[6] into cc.
  std::vector<Address>* lists[] = {&e.from, &e.sender, &e.reply_to, &e.to, &e.cc, &e.bcc};
  for (int i = 0; i < 6; ++i) {
    auto l = address_list(f[static_cast<std::size_t>(2 + i)], names[i]);
    if (!l) return std::unexpected(l.error());
    *lists[i] = std::move(*l);
  }
  e.in_reply_to = nstring(std::move(f[8]));
  e.message_id = nstring(std::move(f[9]));
  return e;
}

}  // namespace kelv::core::mail::imap
