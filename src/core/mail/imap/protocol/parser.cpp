/*
 * Turns one framed server response into a typed value, choosing the branch by its first byte: '+'
 * is a continuation, '*' untagged data, anything else a tagged completion. One tokenizer is passed
 * down by reference, so each step must consume its word and the space after it before the next one
 * reads. A response whose outer shape is wrong fails as a whole, while untagged data with a bad
 * body becomes an UnreadableResponse, so that the caller can go on. Tagged and untagged status
 * lines share one helper, which also reads the bracketed code.
 */
#include "core/mail/imap/protocol/parser.h"

#include <limits>

namespace kelv::core::mail::imap {

std::string StatusText::code_name() const {
  // Without a space, find gives npos and substr keeps the whole code; an empty code gives an empty
  // name.
  auto sp = code.find(' ');
  return ascii_upper(std::string_view(code).substr(0, sp));
}

ImapResponseCode response_code_of(std::string_view code) {
  // Each code the program acts on, by its name on the wire.
  static constexpr std::pair<std::string_view, ImapResponseCode> kNames[] = {
      {"AUTHENTICATIONFAILED", ImapResponseCode::AuthenticationFailed},
      {"READ-ONLY", ImapResponseCode::ReadOnly},
      {"UIDVALIDITY", ImapResponseCode::UidValidity},
      {"UIDNEXT", ImapResponseCode::UidNext},
      {"UNSEEN", ImapResponseCode::Unseen},
      {"HIGHESTMODSEQ", ImapResponseCode::HighestModSeq},
      {"NOMODSEQ", ImapResponseCode::NoModSeq},
      {"CAPABILITY", ImapResponseCode::Capability},
      {"COPYUID", ImapResponseCode::CopyUid},
  };
  const std::string_view name = code.substr(0, code.find(' '));
  // The name is empty both for no code at all and for one that starts with a space.
  if (name.empty()) return ImapResponseCode::None;
  for (const auto& [wire, known] : kNames)
    if (ascii_iequals(name, wire)) return known;
  return ImapResponseCode::Other;
}

bool ListEntry::has_attribute(std::string_view a) const {
  for (const auto& x : attributes)
    if (ascii_iequals(x, a)) return true;
  return false;
}

namespace {

using Fail = std::unexpected<ParseError>;

std::optional<Status> status_word(std::string_view w) {
  if (ascii_iequals(w, "OK")) return Status::Ok;
  if (ascii_iequals(w, "NO")) return Status::No;
  if (ascii_iequals(w, "BAD")) return Status::Bad;
  if (ascii_iequals(w, "BYE")) return Status::Bye;
  if (ascii_iequals(w, "PREAUTH")) return Status::PreAuth;
  return std::nullopt;
}

// For "[UIDNEXT 42] ok" the code is "UIDNEXT 42", while text keeps the brackets too. An opening
// bracket that never closes leaves the code empty, and so response_code None.
StatusText status_text(Status s, std::string_view rest) {
  StatusText st;
  st.status = s;
  st.text.assign(rest);
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    if (close != std::string_view::npos) st.code.assign(rest.substr(1, close - 1));
  }
  st.response_code = response_code_of(st.code);
  return st;
}

Untagged unreadable(std::string what, const TokenError& e) {
  return UnreadableResponse{std::move(what), e.reason + " at offset " + std::to_string(e.offset)};
}

Untagged untagged(Tokenizer& t, std::string_view line) {
  auto first = t.word();
  if (!first) return unreadable("untagged", first.error());
  std::string w = ascii_upper(*first);
  // Ten digits cannot overflow the 64 bits of stoull but can pass 32 bits: 9999999999 gets through
  // here and is caught by the range check below.
  bool numeric = !w.empty() && w.size() <= 10;
  for (char c : w)
    if (c < '0' || c > '9') numeric = false;
  if (numeric) {
    std::uint64_t n = std::stoull(w);
    t.skip_space();
    auto kind = t.word();
    if (!kind) return unreadable("untagged", kind.error());
    std::string k = ascii_upper(*kind);
    // Checked only once the kind is known, so that a FETCH with such a number is still reported as
    // "FETCH", the name changes_mailbox looks for.
    if (n > std::numeric_limits<std::uint32_t>::max())
      return UnreadableResponse{k, "message number out of range"};
    auto num = static_cast<std::uint32_t>(n);
    if (k == "EXISTS") return NumberData{NumberData::Kind::Exists, num};
    if (k == "RECENT") return NumberData{NumberData::Kind::Recent, num};
    if (k == "EXPUNGE") return NumberData{NumberData::Kind::Expunge, num};
    if (k == "FETCH") {
      t.skip_space();
      auto v = t.value();
      if (!v) return unreadable("FETCH", v.error());
      auto item = parse_fetch_attributes(num, std::move(*v));
      if (!item) return UnreadableResponse{"FETCH", item.error()};
      return FetchResponse{std::move(*item)};
    }
    return OtherData{std::string(line)};
  }
  if (auto s = status_word(w)) {
    t.skip_space();
    return UntaggedStatus{status_text(*s, t.rest_of_line())};
  }
  if (w == "CAPABILITY") {
    Capabilities c;
    // A missing space or the end of the response ends the list, so a trailing space adds no empty
    // name.
    while (t.skip_space() && !t.at_end()) {
      auto n = t.word();
      if (!n) return unreadable("CAPABILITY", n.error());
      c.names.push_back(ascii_upper(*n));
    }
    return c;
  }
  if (w == "FLAGS") {
    t.skip_space();
    auto v = t.value();
    if (!v || !v->is_list()) return UnreadableResponse{"FLAGS", "flag list expected"};
    FlagsList f;
    // Entries that are not text are passed over; they do not make the whole list unreadable.
    for (const auto& x : v->list)
      if (x.is_textual()) f.flags.push_back(x.text);
    return f;
  }
  // Both answers have the same shape, and errors say "LIST" for either.
  if (w == "LIST" || w == "LSUB") {
    t.skip_space();
    auto attrs = t.value();
    if (!attrs || !attrs->is_list()) return UnreadableResponse{"LIST", "attribute list expected"};
    ListEntry e;
    for (const auto& a : attrs->list)
      if (a.is_textual()) e.attributes.push_back(a.text);
    t.skip_space();
    auto delim = t.value();
    // NIL means that the mailbox has no hierarchy and leaves delimiter unset, which stays distinct
    // from any separator string.
    if (!delim || !(delim->is_nil() || delim->is_string())) return UnreadableResponse{"LIST", "delimiter expected"};
    if (delim->is_string()) e.delimiter = delim->text;
    t.skip_space();
    auto name = t.value();
    if (!name || !name->is_textual()) return UnreadableResponse{"LIST", "mailbox name expected"};
    e.name = name->text;
    return e;
  }
  if (w == "SEARCH" || w == "SORT") {
    SearchResult r;
    while (t.skip_space() && !t.at_end()) {
      if (t.peek() == '(') break;  // (MODSEQ n) of CONDSTORE
      auto v = t.value();
      // The range is checked before the narrowing cast, which would turn 4294967297 into 1.
      // Numbers stay in the order sent: for SORT that order is the result.
      if (!v || !v->is_number() || v->number > std::numeric_limits<std::uint32_t>::max())
        return UnreadableResponse{"SEARCH", "number expected"};
      r.numbers.push_back(static_cast<std::uint32_t>(v->number));
    }
    return r;
  }
  if (w == "STATUS") {
    t.skip_space();
    auto name = t.value();
    if (!name || !name->is_textual()) return UnreadableResponse{"STATUS", "mailbox name expected"};
    t.skip_space();
    auto items = t.value();
    // Names and values alternate, as in (MESSAGES 3 UNSEEN 1), so an odd count means a name
    // without its value.
    if (!items || !items->is_list() || items->list.size() % 2 != 0)
      return UnreadableResponse{"STATUS", "item list expected"};
    StatusData d;
    d.mailbox = name->text;
    for (std::size_t i = 0; i + 1 < items->list.size(); i += 2) {
      const auto& k = items->list[i];
      const auto& v = items->list[i + 1];
      if (!k.is_textual() || !v.is_number()) return UnreadableResponse{"STATUS", "item expected"};
      d.items.emplace_back(ascii_upper(k.text), v.number);
    }
    return d;
  }
  return OtherData{std::string(line)};
}

}  // namespace

// The pointer looks into r, so it must not outlive it.
const StatusText* status_text_of(const Response& r) {
  if (const auto* t = std::get_if<Tagged>(&r)) return &t->status;
  if (const auto* u = std::get_if<Untagged>(&r))
    if (const auto* us = std::get_if<UntaggedStatus>(u)) return &us->status;
  return nullptr;
}

std::expected<Response, ParseError> parse_response(std::string_view bytes) {
  Tokenizer t(bytes);
  if (bytes.empty()) return Fail(ParseError{0, "empty response"});
  if (bytes.front() == '+') {
    t.word();  // "+"
    t.skip_space();
    return Continuation{std::string(t.rest_of_line())};
  }
  if (bytes.front() == '*') {
    (void)t.word();
    if (!t.skip_space()) return Fail(ParseError{t.offset(), "space expected"});
    auto nl = bytes.find('\n');
    // OtherData keeps this first line, without its '\n'. The tokenizer still runs over all of
    // bytes, so a literal that continues on later lines can be read.
    std::string_view first_line = bytes.substr(0, nl == std::string_view::npos ? bytes.size() : nl);
    return Untagged(untagged(t, first_line));
  }
  auto tag = t.word();
  if (!tag) return Fail(ParseError{tag.error().offset, "tag expected"});
  if (!t.skip_space()) return Fail(ParseError{t.offset(), "space after tag expected"});
  auto word = t.word();
  if (!word) return Fail(ParseError{t.offset(), "status expected"});
  auto s = status_word(*word);
  // BYE and PREAUTH are only ever sent untagged, so neither can complete a command.
  if (!s || *s == Status::Bye || *s == Status::PreAuth) return Fail(ParseError{t.offset(), "tagged status expected"});
  t.skip_space();
  return Tagged{*tag, status_text(*s, t.rest_of_line())};
}

// An unreadable FETCH still counts, since the server did report a change even if its content is
// lost. VANISHED has no type of its own: it arrives as OtherData and is recognised by the line's
// first 11 characters, in any letter case.
bool changes_mailbox(const Untagged& u) {
  if (const auto* n = std::get_if<NumberData>(&u)) return n->kind != NumberData::Kind::Recent;
  if (std::holds_alternative<FetchResponse>(u)) return true;
  if (const auto* x = std::get_if<UnreadableResponse>(&u)) return x->what == "FETCH";
  if (const auto* o = std::get_if<OtherData>(&u)) return ascii_iequals(o->line.substr(0, 11), "* VANISHED ");
  return false;
}

}  // namespace kelv::core::mail::imap
