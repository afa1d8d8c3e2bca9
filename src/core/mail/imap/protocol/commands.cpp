/*
 * Builds the text of one IMAP command per call, without input, output or shared state. A builder
 * returns a text only when its arguments have passed, and otherwise the error of the first one
 * that failed. Free-form parts are tested by check_atom_text or check_sequence_set and then
 * inserted as given, while mailbox names pass through astring_arg and credentials, LIST arguments
 * and the APPEND date through quote_string.
 */
#include "core/mail/imap/protocol/commands.h"

#include <openssl/crypto.h>

#include "base/error.h"
#include "core/mail/imap/protocol/quote.h"

namespace kelv::core::mail::imap::cmd {

std::expected<void, std::string> check_atom_text(std::string_view s, std::string_view what) {
  for (char c : s) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would read as -61 and fall under 0x20. The
    // cast makes it 195, so non-ASCII text passes.
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return std::unexpected(std::string(what) + ": control character refused");
  }
  // Empty text is valid here too; a caller that needs a value tests for that itself. Spaces and
  // parentheses pass, since item lists contain them.
  return {};
}

// Tests the characters, not the grammar: 4,7:9 and 1:* pass, and what the ranges mean is left to
// the server. A space is refused, so a set cannot run into the next argument.
std::expected<void, std::string> check_sequence_set(std::string_view s) {
  if (s.empty()) return std::unexpected(std::string("empty sequence set"));
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == ',' || c == ':' || c == '*'))
      return std::unexpected(std::string("sequence set: invalid character"));
  return {};
}

namespace {

Text one_mailbox(std::string_view verb, std::string_view mailbox) {
  auto q = astring_arg(mailbox);
  if (!q) return std::unexpected(q.error());
  return std::string(verb) + " " + *q;
}

}  // namespace

Text login(std::string_view user, std::string_view password) {
  auto u = quote_string(user);
  if (!u) return std::unexpected(u.error());
  auto p = quote_string(password);
  if (!p) return std::unexpected(p.error());
  std::string line = "LOGIN " + *u + " " + *p;
  // The quoted copy of the password goes from memory now; the line is
  // cleared by the client once sent.
  OPENSSL_cleanse(p->data(), p->size());
  return line;
}

Text authenticate(std::string_view mechanism, std::optional<std::string_view> ir) {
  if (mechanism.empty()) return std::unexpected(std::string("empty SASL mechanism"));
  for (char c : mechanism)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return std::unexpected(std::string("SASL mechanism: invalid character"));
  std::string out = "AUTHENTICATE " + std::string(mechanism);
  if (ir) {
    for (char c : *ir)
      if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
            c == '='))
        return std::unexpected(std::string("SASL initial response: not base64"));
    out += " ";
    // An absent response and an empty one differ: for PLAIN, nullopt gives "AUTHENTICATE PLAIN",
    // while an empty view gives "AUTHENTICATE PLAIN =", the SASL-IR form of a zero-length
    // response.
    out += ir->empty() ? std::string_view("=") : *ir;
  }
  return out;
}

Text select(std::string_view m) { return one_mailbox("SELECT", m); }
Text examine(std::string_view m) { return one_mailbox("EXAMINE", m); }
Text create(std::string_view m) { return one_mailbox("CREATE", m); }
Text subscribe(std::string_view m) { return one_mailbox("SUBSCRIBE", m); }

Text create_special_use(std::string_view mailbox, std::string_view attribute) {
  KELV_TRY(check_atom_text(attribute, "special-use attribute"));
  auto c = one_mailbox("CREATE", mailbox);
  if (!c) return c;
  return *c + " (USE (" + std::string(attribute) + "))";
}

Text status(std::string_view mailbox, std::string_view items) {
  KELV_TRY(check_atom_text(items, "STATUS items"));
  auto q = astring_arg(mailbox);
  if (!q) return std::unexpected(q.error());
  return "STATUS " + *q + " " + std::string(items);
}

Text list(std::string_view reference, std::string_view pattern) {
  auto r = quote_string(reference);
  if (!r) return std::unexpected(r.error());
  auto p = quote_string(pattern);
  if (!p) return std::unexpected(p.error());
  return "LIST " + *r + " " + *p;
}

Text list_every(std::string_view reference) {
  auto r = quote_string(reference);
  if (!r) return std::unexpected(r.error());
  return "LIST " + *r + " *";
}

Text uid_search(std::string_view criteria) {
  KELV_TRY(check_atom_text(criteria, "search criteria"));
  // check_atom_text accepts empty text, so this case needs its own test; without it the command
  // would carry no search key.
  if (criteria.empty()) return std::unexpected(std::string("empty search criteria"));
  return "UID SEARCH " + std::string(criteria);
}

// With uid the numbers in set are UIDs, otherwise message sequence numbers, which shift when
// messages are expunged. Both look alike, so nothing here can catch a mix-up.
Text fetch(std::string_view set, std::string_view items, bool uid) {
  KELV_TRY(check_sequence_set(set));
  KELV_TRY(check_atom_text(items, "FETCH items"));
  return std::string(uid ? "UID FETCH " : "FETCH ") + std::string(set) + " " + std::string(items);
}

Text uid_store(std::string_view set, std::string_view operation, std::string_view flags) {
  KELV_TRY(check_sequence_set(set));
  KELV_TRY(check_atom_text(operation, "STORE operation"));
  KELV_TRY(check_atom_text(flags, "flags"));
  return "UID STORE " + std::string(set) + " " + std::string(operation) + " " + std::string(flags);
}

Text copy(std::string_view set, std::string_view mailbox, bool uid) {
  KELV_TRY(check_sequence_set(set));
  auto q = astring_arg(mailbox);
  if (!q) return std::unexpected(q.error());
  return std::string(uid ? "UID COPY " : "COPY ") + std::string(set) + " " + *q;
}

Text move(std::string_view set, std::string_view mailbox, bool uid) {
  KELV_TRY(check_sequence_set(set));
  auto q = astring_arg(mailbox);
  if (!q) return std::unexpected(q.error());
  return std::string(uid ? "UID MOVE " : "MOVE ") + std::string(set) + " " + *q;
}

// By the UIDPLUS rules the server removes only those messages of the set that also carry \Deleted,
// so that flag has to be stored first.
Text uid_expunge(std::string_view set) {
  KELV_TRY(check_sequence_set(set));
  return "UID EXPUNGE " + std::string(set);
}

Text append(std::string_view mailbox, std::string_view flags, std::optional<std::string_view> internal_date,
            std::uint64_t size) {
  KELV_TRY(check_atom_text(flags, "flags"));
  auto q = astring_arg(mailbox);
  if (!q) return std::unexpected(q.error());
  std::string out = "APPEND " + *q;
  if (!flags.empty()) out += " " + std::string(flags);
  if (internal_date) {
    auto d = quote_string(*internal_date);
    if (!d) return std::unexpected(d.error());
    out += " " + *d;
  }
  // size must equal the number of bytes sent afterwards, because the server measures the literal
  // by it: 310 gives {310}.
  out += " {" + std::to_string(size) + "}";
  return out;
}

}  // namespace kelv::core::mail::imap::cmd
