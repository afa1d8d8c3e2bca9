/*
 * Derives a message's secondary facts from its headers. mail_meta_from_message drives the rest:
 * address lists go through convert, which flattens groups and drops entries without an address,
 * while other headers are read as raw text and passed to small parsers. Those parsers take plain
 * strings, treat an empty one as a missing header and return none for what they can't use, so one
 * bad header leaves the other fields intact.
 */
#include "core/mail/mime/meta.h"

#include "core/mail/mime/encode.h"
#include "core/mail/mime/unsubscribe.h"
#include "core/mail/auth/auth_results.h"
#include "base/text/charsets.h"
#include "base/text/lookalike.h"

namespace kelv::core::mail::mime {
namespace {

bool has_white(std::string_view s) {
  for (unsigned char c : s)
    if ((c >= 9 && c <= 13) || c == ' ') return true;
  // Other Unicode white space: any character that trims away alone.
  for (std::size_t i = 0; i < s.size();) {
    // The lead byte gives the character's length, so a no-break space (C2 A0) is cut out as two
    // bytes, trims to nothing and counts as white. At the end of the text substr shortens the
    // piece.
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    if (len > 1 && trim_unicode(s.substr(i, len)).empty()) return true;
    i += len;
  }
  return false;
}

std::string word_of(std::string_view v) {
  auto t = trim_ascii(v);
  // Stops at a parameter, blank or comment, so "High (urgent)" gives "high".
  auto cut = t.find_first_of("; (");
  return ascii_lower(t.substr(0, cut));
}

// Bracketed candidates "<...>" of a header value, trimmed.
std::vector<std::string> bracketed(std::string_view v) {
  std::vector<std::string> out;
  std::size_t pos = 0;
  while (true) {
    auto lt = v.find('<', pos);
    if (lt == std::string_view::npos) break;
    auto gt = v.find('>', lt + 1);
    // An opening bracket that is never closed ends the scan; candidates found before it are kept.
    if (gt == std::string_view::npos) break;
    out.emplace_back(trim_unicode(v.substr(lt + 1, gt - lt - 1)));
    pos = gt + 1;
  }
  return out;
}

std::vector<EmailAddress> convert(const std::vector<AddressItem>& list) {
  std::vector<EmailAddress> out;
  for (const auto& a : flatten_addresses(list))
    if (auto e = email_address_from_parsed(a)) out.push_back(std::move(*e));
  return out;
}

}  // namespace

std::optional<EmailAddress> email_address_from_parsed(const AddressItem& a) {
  if (!a.addr) return std::nullopt;
  auto addr = trim_unicode(*a.addr);
  if (addr.empty()) return std::nullopt;
  EmailAddress e{std::nullopt, std::string(addr)};
  if (a.name) {
    auto n = trim_unicode(*a.name);
    if (!n.empty()) e.name = std::string(n);
  }
  return e;
}

std::vector<EmailAddress> header_addresses(const ParsedMessage& m, std::string_view name) {
  return convert(m.header_addresses(name));
}

// Importance outranks Priority, which outranks X-Priority. An explicit "normal" ends the search
// with no priority, so "Importance: normal" beats "X-Priority: 1"; an unknown word falls through
// to the next header.
std::optional<std::string> priority_from_headers(std::string_view importance, std::string_view priority,
                                                 std::string_view x_priority) {
  auto imp = word_of(importance);
  if (imp == "high") return "high";
  if (imp == "low") return "low";
  if (imp == "normal") return std::nullopt;
  auto pri = word_of(priority);
  if (pri == "urgent") return "high";
  if (pri == "non-urgent") return "low";
  if (pri == "normal") return std::nullopt;
  auto x = trim_ascii(x_priority);
  if (x.empty()) return std::nullopt;
  // The first character decides, so "1 (Highest)" is high; "3" gives none.
  if (x[0] == '1' || x[0] == '2') return "high";
  if (x[0] == '4' || x[0] == '5') return "low";
  return std::nullopt;
}

// Keeps the first listed language, lower-cased, if its shape is valid: "fr-CA, en" gives "fr-ca".
// The first subtag needs 2 to 3 letters, later ones 1 to 8 letters or digits, so "en-" fails on
// its empty second subtag.
std::optional<std::string> content_language_tag(std::string_view value) {
  auto v = ascii_lower(trim_ascii(value.substr(0, value.find(','))));
  if (v.empty()) return std::nullopt;
  std::size_t start = 0;
  bool first = true;
  while (true) {
    auto dash = v.find('-', start);
    auto sub = std::string_view(v).substr(start, dash == std::string::npos ? std::string::npos : dash - start);
    if (first) {
      if (sub.size() < 2 || sub.size() > 3) return std::nullopt;
      for (char c : sub)
        if (c < 'a' || c > 'z') return std::nullopt;
    } else {
      if (sub.empty() || sub.size() > 8) return std::nullopt;
      for (char c : sub)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return std::nullopt;
    }
    first = false;
    if (dash == std::string::npos) break;
    start = dash + 1;
  }
  return v;
}

std::optional<AuthResults> auth_results_record(std::string_view header) {
  auto a = auth::parse_auth_results(header);
  if (!a.authserv_id && !a.spf && !a.dkim && !a.dmarc && !a.arc && !a.dmarc_from) return std::nullopt;
  AuthResults r;
  r.authservId = std::move(a.authserv_id);
  r.spf = std::move(a.spf);
  r.dkim = std::move(a.dkim);
  r.dmarc = std::move(a.dmarc);
  r.arc = std::move(a.arc);
  r.dmarcFrom = std::move(a.dmarc_from);
  return r;
}

std::optional<ListInfo> list_info_from_headers(std::string_view list_id, std::string_view list_post,
                                               std::string_view list_archive) {
  ListInfo li;
  auto id = trim_unicode(list_id);
  auto lt = id.find('<');
  auto gt = id.rfind('>');
  // With brackets, the text before them is the name and the inside the id: "Dev List"
  // <dev.example.org> gives both. Without them the whole value is tried as the id.
  if (lt != std::string_view::npos && gt != std::string_view::npos && gt > lt) {
    std::string name = base::text::decode_header_words(trim_unicode(id.substr(0, lt)));
    auto n = trim_unicode(name);
    while (!n.empty() && n.front() == '"') n.remove_prefix(1);
    while (!n.empty() && n.back() == '"') n.remove_suffix(1);
    n = trim_unicode(n);
    if (!n.empty()) li.name = std::string(n);
    auto inner = trim_unicode(id.substr(lt + 1, gt - lt - 1));
    if (!inner.empty()) li.id = std::string(inner);
  } else if (!id.empty()) {
    li.id = std::string(id);
  }
  // An identifier can't contain white space, so free text is dropped here; a name already found
  // stays.
  if (li.id && has_white(*li.id)) li.id.reset();

  for (const auto& c : bracketed(list_post)) {
    if (istarts_with(c, "mailto:") && c.size() > 7) {
      auto a = trim_unicode(std::string_view(c).substr(7, c.find('?') == std::string::npos ? std::string::npos : c.find('?') - 7));
      if (!a.empty() && a.find('@') != std::string_view::npos) li.post = std::string(a);
      break;
    }
  }
  for (const auto& c : bracketed(list_archive)) {
    if (c.starts_with("https://") || c.starts_with("http://")) {
      li.archive = c;
      break;
    }
  }
  // An archive link or a name alone doesn't identify a list.
  if (!li.id && !li.post) return std::nullopt;
  return li;
}

MailMeta mail_meta_from_message(const ParsedMessage& m) {
  MailMeta meta;
  std::optional<EmailAddress> from;
  // Takes the first plain address or the first member of a non-empty group; empty groups are
  // passed over. The loop stops there even if that entry yields no usable address.
  for (const auto& a : m.from) {
    if (a.group) {
      if (!a.members.empty()) {
        from = email_address_from_parsed(a.members.front());
        break;
      }
      continue;
    }
    from = email_address_from_parsed(a);
    break;
  }
  auto senders = convert(m.sender);
  if (!senders.empty()) {
    // Recorded only when it tells more than From does: the addresses differ beyond letter case, or
    // From gave none.
    if (!from || !iequals(from->addr, senders.front().addr)) meta.sender = senders.front();
  }
  auto raw = [&](std::string_view n) { return raw_header_text(m, n); };
  if (auto ar = raw("Authentication-Results")) meta.auth = auth_results_record(*ar);
  meta.replyTo = convert(m.reply_to);
  meta.followupTo = header_addresses(m, "Mail-Followup-To");
  meta.mailReplyTo = header_addresses(m, "Mail-Reply-To");
  meta.list = list_info_from_headers(raw("List-Id").value_or(""), raw("List-Post").value_or(""),
                                     raw("List-Archive").value_or(""));
  meta.priority = priority_from_headers(raw("Importance").value_or(""), raw("Priority").value_or(""),
                                        raw("X-Priority").value_or(""));
  if (auto ex = raw("Expires")) {
    auto t = trim_unicode(*ex);
    if (!t.empty())
      if (auto d = parse_rfc5322_date(t)) meta.expires = d->unix_seconds;
  }
  // An unknown zone leaves the offset unset, so it can't be mistaken for a real one.
  if (m.date && !m.date->zone_unknown) meta.tzOffset = m.date->zone_minutes;
  if (from) {
    auto at = from->addr.rfind('@');
    if (at != std::string::npos) {
      if (auto d = base::text::domain_display(std::string_view(from->addr).substr(at + 1)))
        meta.fromDomain = DomainDisplay{d->shown, d->suspicious};
    }
  }
  meta.language = content_language_tag(raw("Content-Language").value_or(""));
  meta.unsubscribe = unsubscribe_offer(m);
  return meta;
}

}  // namespace kelv::core::mail::mime
