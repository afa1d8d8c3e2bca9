/*
 * Turns mailbox text as typed into a Mailbox, and a Mailbox back into tokens for a header line.
 * parse_mailbox separates the display name from the address and leaves the address to
 * parse_bare_address, which refuses control characters before it tests local part and domain.
 * parse_mailbox_list runs that over several texts and wraps the parser's message in a CoreError.
 * No state is kept between calls, and the error texts are views of the header's constants, so they
 * outlive the call.
 */
#include "core/mail/mime/address.h"

#include "core/mail/mime/encode.h"

namespace kelv::core::mail::mime {
namespace {

// The dot is left out, so callers place their own rules on it. High bytes pass one at a time,
// which says nothing about the sequence: whoever accepts them must also check the whole text as
// UTF-8.
bool is_atext(unsigned char c) {
  if (c >= 0x80) return true;  // UTF-8 local parts (RFC 6531)
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '/': case '=': case '?': case '^': case '_': case '`': case '{':
    case '|': case '}': case '~':
      return true;
    default:
      return false;
  }
}

bool valid_user(std::string_view u) {
  // The limit counts bytes: 64 characters of up to four UTF-8 bytes each, 256 in all.
  if (u.empty() || u.size() > 64 * 4) return false;
  if (u.size() >= 2 && u.front() == '"' && u.back() == '"') {
    // quoted-string: printable ASCII, backslash escapes, no bare quote.
    for (std::size_t i = 1; i + 1 < u.size(); ++i) {
      auto c = static_cast<unsigned char>(u[i]);
      if (c < 0x20 || c == 0x7F) return false;
      if (c == '\\') {
        // A backslash just before the closing quote would escape that quote and leave the string
        // open. In the four characters "a\" it sits at i = 2, and 2 + 2 >= 4 refuses it.
        if (i + 2 >= u.size()) return false;
        ++i;
        continue;
      }
      if (c == '"') return false;
    }
    return true;
  }
  if (u.front() == '.' || u.back() == '.') return false;
  // Remembers the last character so that two dots in a row, as in a..b, fail at the second one.
  char prev = 0;
  for (char ch : u) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == '.') {
      if (prev == '.') return false;
    } else if (!is_atext(c)) {
      return false;
    }
    prev = ch;
  }
  return is_valid_utf8(u);
}

bool valid_domain(std::string_view d) {
  if (d.empty() || d.size() > 253 * 4) return false;
  if (d.front() == '[') {
    // An address literal needs at least one character between its brackets, so [] is refused. The
    // inside is checked for allowed characters only, not as an IP address.
    if (d.back() != ']' || d.size() < 3) return false;
    for (std::size_t i = 1; i + 1 < d.size(); ++i) {
      auto c = static_cast<unsigned char>(d[i]);
      if (c < 0x21 || c > 0x7E || c == '[' || c == ']' || c == '\\') return false;
    }
    return true;
  }
  std::size_t start = 0;
  // One pass per label. A doubled or trailing dot yields an empty label and fails; a name without
  // any dot is a single label and can pass.
  while (true) {
    auto dot = d.find('.', start);
    auto label = d.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63 * 4 || label.front() == '-' || label.back() == '-') return false;
    for (char ch : label) {
      auto c = static_cast<unsigned char>(ch);
      bool ok = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '_';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return is_valid_utf8(d);
}

bool has_control(std::string_view s) {
  // The unsigned loop variable matters: where char is signed, bytes from 0x80 up would be negative
  // and count as control characters.
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return true;
  return false;
}

// A phrase that can go out without quotes: atext words separated by spaces.
bool is_plain_phrase(std::string_view s) {
  // Spaces at the edges or doubled would not survive as separators between words, so such names go
  // to the quoted form. So does a name with a dot, which is_atext refuses.
  if (s.empty() || s.front() == ' ' || s.back() == ' ') return false;
  char prev = 0;
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (ch == ' ') {
      if (prev == ' ') return false;
    } else if (c >= 0x80 || !is_atext(c)) {
      return false;
    }
    prev = ch;
  }
  return true;
}

}  // namespace

std::expected<std::string, std::string_view> parse_bare_address(std::string_view text) {
  if (has_control(text)) return std::unexpected(kErrInput);
  // The last @ divides the text, since a quoted local part may contain one. Without quotes, a@b@c
  // gives the user a@b, which valid_user refuses.
  auto at = text.rfind('@');
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size())
    return std::unexpected(kErrMissingParts);
  auto user = text.substr(0, at);
  auto domain = text.substr(at + 1);
  if (!valid_user(user)) return std::unexpected(kErrUser);
  if (!valid_domain(domain)) return std::unexpected(kErrDomain);
  return std::string(text);
}

std::expected<Mailbox, std::string_view> parse_mailbox(std::string_view text) {
  auto s = trim_ascii(text);
  if (s.empty()) return std::unexpected(kErrInput);
  if (s.back() == '>') {
    // The last < opens the address, so a quoted name may contain one itself.
    auto lt = s.rfind('<');
    if (lt == std::string_view::npos) return std::unexpected(kErrUnbalanced);
    // Leaves out both brackets: in A <b@c> the size is 7 and lt is 2, so 7 - 2 - 2 = 3 characters
    // remain.
    auto addr = trim_ascii(s.substr(lt + 1, s.size() - lt - 2));
    if (addr.find_first_of("<>") != std::string_view::npos) return std::unexpected(kErrUnbalanced);
    auto parsed = parse_bare_address(addr);
    if (!parsed) return std::unexpected(parsed.error());
    Mailbox m;
    m.addr = *parsed;
    auto name = s.substr(0, lt);
    // Keep the name's own spaces; only the single separator before "<" goes.
    if (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    auto tn = trim_ascii(name);
    if (tn.size() >= 2 && tn.front() == '"' && tn.back() == '"') {
      std::string un;
      for (std::size_t i = 1; i + 1 < tn.size(); ++i) {
        // Undoes the escaping that mailbox_header_tokens applies. A backslash with only the
        // closing quote after it is kept as a character.
        if (tn[i] == '\\' && i + 2 < tn.size()) ++i;
        un += tn[i];
      }
      m.name = un;
    } else if (!name.empty()) {
      if (name.find_first_of("<>\"") != std::string_view::npos) return std::unexpected(kErrInput);
      m.name = std::string(name);
    }
    if (m.name && !is_valid_utf8(*m.name)) return std::unexpected(kErrInput);
    return m;
  }
  // The text does not end in >, so a bracket anywhere has no partner in the right place, as in
  // "Name <b@c" or "<b@c> Name".
  if (s.find_first_of("<>") != std::string_view::npos) return std::unexpected(kErrUnbalanced);
  auto parsed = parse_bare_address(s);
  if (!parsed) return std::unexpected(parsed.error());
  return Mailbox{std::nullopt, *parsed};
}

Result<std::vector<Mailbox>> parse_mailbox_list(const std::vector<std::string>& texts) {
  std::vector<Mailbox> out;
  out.reserve(texts.size());
  for (const auto& t : texts) {
    auto m = parse_mailbox(t);
    if (!m) return fail(CoreError::message(std::string(m.error())));
    out.push_back(std::move(*m));
  }
  return out;
}

std::vector<std::string> mailbox_header_tokens(const Mailbox& m) {
  std::vector<std::string> out;
  if (!m.name || m.name->empty()) {
    out.push_back(m.addr);
    return out;
  }
  const auto& n = *m.name;
  if (is_plain_phrase(n) && n.size() < 900) {
    out.push_back(n);
  } else if (is_printable_ascii(n) && n.size() < 900) {
    std::string q = "\"";
    for (char c : n) {
      if (c == '"' || c == '\\') q += '\\';
      q += c;
    }
    q += '"';
    out.push_back(std::move(q));
  } else {
    // Not printable ASCII (non-ASCII letters, or control characters such as
    // a line break), or too long for one line: encoded words, which can
    // never start a new header and fold between them.
    out = encoded_words(n);
  }
  // The address is a token of its own, so a folding writer can break between name and address but
  // not inside the brackets.
  out.push_back("<" + m.addr + ">");
  return out;
}

}  // namespace kelv::core::mail::mime
