/*
 * Sorts mail into kinds by running tests in a fixed order and returning the first hit, so the
 * order decides when several would match. Three classifiers serve different inputs: a parsed
 * message, raw headers with stored facts, and bare columns. They share the sender and subject
 * tests further down, and the first two also share the header tests. needs_part_scan tells from
 * the headers alone whether walking the part tree can still add an answer.
 */
#include "core/mail/mime/kinds.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/mail/mime/encode.h"

namespace kelv::core::mail::mime {
namespace {

bool contains_any(std::string_view s, std::initializer_list<std::string_view> words) {
  for (auto w : words)
    if (s.find(w) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result the same on every machine; under Turkish rules "I" would
  // become a dotless letter and phrases such as "delivery failure" would stop matching.
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string header_value_lower(std::string_view raw, std::string_view name) {
  return ascii_lower(header_value(raw, name));
}

// Main value and parameter names come out lower-cased, parameter values keep their case and lose
// one pair of quotes: Text/Calendar; Method="REPLY" gives "text/calendar" and ("method", "REPLY").
// Pieces without "=" are dropped.
SplitValue split_header_value(std::string_view value) {
  SplitValue out;
  auto semi = value.find(';');
  out.main = ascii_lower(trim_ascii(value.substr(0, semi)));
  while (semi != std::string_view::npos) {
    auto next = value.find(';', semi + 1);
    auto piece = value.substr(semi + 1, next == std::string_view::npos ? std::string_view::npos : next - semi - 1);
    semi = next;
    auto eq = piece.find('=');
    if (eq == std::string_view::npos) continue;
    auto v = trim_ascii(piece.substr(eq + 1));
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
    out.params.emplace_back(ascii_lower(trim_ascii(piece.substr(0, eq))), std::string(v));
  }
  return out;
}

// Names are compared exactly, so they must arrive lower-cased, as split_header_value delivers
// them; the value may be in any case.
bool has_reply_method(const std::vector<std::pair<std::string, std::string>>& params) {
  for (const auto& [n, v] : params)
    if (n == "method" && iequals(v, "reply")) return true;
  return false;
}

bool has_reply_method(const std::vector<Param>& params) {
  for (const auto& p : params)
    if (p.name == "method" && iequals(p.value, "reply")) return true;
  return false;
}

std::optional<std::string> kind_from_headers(std::string_view raw) { return kind_from_headers(base::text::HeaderFields(raw)); }

std::optional<std::string> kind_from_headers(const base::text::HeaderFields& h) {
  if (is_disposition_notification(h)) return "receipt";
  if (split_header_value(h.value("Content-Disposition")).main == "reaction") return "reaction";
  auto ct = split_header_value(h.value("Content-Type"));
  // A calendar type alone is not enough: an invitation with "method=REQUEST" yields none.
  if (ct.main == "text/calendar" && has_reply_method(ct.params)) return "calendar-reply";
  return std::nullopt;
}

namespace {
std::optional<std::string> kind_from_part_at(const ParsedMessage& m, std::size_t index, int depth) {
  const Part* p = m.part(index);
  // The depth limit bounds the recursion, so a deeply nested message can't exhaust the stack;
  // anything below level 64 counts as having no kind.
  if (!p || depth > 64) return std::nullopt;
  if (p->disposition && iequals(p->disposition->type, "reaction")) return "reaction";
  if (p->kind == BodyKind::Multipart) {
    std::optional<std::string> first;
    for (auto c : p->children) {
      auto k = kind_from_part_at(m, c, depth + 1);
      // A reaction ends the search at once, while a calendar reply is only remembered: children
      // (calendar reply, reaction) give "reaction", whichever comes first.
      if (k == "reaction") return k;
      if (k && !first) first = k;
    }
    return first;
  }
  if (p->content_type && p->content_type->is("text", "calendar") && has_reply_method(p->content_type->params))
    return "calendar-reply";
  return std::nullopt;
}
}  // namespace

std::optional<std::string> kind_from_part(const ParsedMessage& m, std::size_t index) {
  return kind_from_part_at(m, index, 0);
}

bool needs_part_scan(std::string_view raw) {
  if (kind_from_headers(raw)) return false;
  auto ct = header_value(raw, "Content-Type");
  // Such a message is already settled as "dsn" by its Content-Type, which classify_fetched_message
  // tests before it looks at parts.
  if (ascii_lower(ct).find("delivery-status") != std::string::npos) return false;
  return split_header_value(ct).main.starts_with("multipart/");
}

std::optional<std::string> classify_fetched_message(const ParsedMessage* m, const std::optional<std::string>& sender,
                                                    const std::optional<std::string>& subject) {
  if (!m) return std::nullopt;
  const auto& raw = m->raw_header_block;
  if (auto k = kind_from_headers(raw)) return k;
  if (header_value_lower(raw, "Content-Type").find("delivery-status") != std::string::npos) return "dsn";
  if (sender && subject && is_mailer_daemon(*sender) && is_bounce_subject(*subject)) return "dsn";
  // Parts are tried before the automatic-reply tests, so a calendar reply sent with
  // "Auto-Submitted: auto-replied" stays a "calendar-reply". Index 0 is where the walk starts.
  if (auto k = kind_from_part(*m, 0)) return k;
  if (has_autoreply_headers(raw) || (subject && is_autoreply_subject(*subject))) return "autoreply";
  return std::nullopt;
}

std::optional<std::string> classify_stored_message(std::string_view raw, const std::optional<std::string>& sender,
                                                   const std::optional<std::string>& subject,
                                                   const std::optional<CalendarFacts>& calendar, bool has_reaction) {
  if (is_disposition_notification(raw)) return "receipt";
  if (header_value_lower(raw, "Content-Type").find("delivery-status") != std::string::npos) return "dsn";
  if (sender && subject && is_mailer_daemon(*sender) && is_bounce_subject(*subject)) return "dsn";
  if (has_reaction) return "reaction";
  // A reply that carries a comment is not filed here; it goes on to the automatic-reply tests and
  // may end with no kind.
  if (calendar && calendar->method == "REPLY" && !calendar->comment) return "calendar-reply";
  if (has_autoreply_headers(raw) || (subject && is_autoreply_subject(*subject))) return "autoreply";
  return std::nullopt;
}

std::optional<std::string> classify_from_columns(const std::optional<std::string>& sender,
                                                 const std::optional<std::string>& subject, bool known_notice) {
  // The caller's knowledge outranks the text and holds even without a subject.
  if (known_notice) return "dsn";
  if (!subject) return std::nullopt;
  if (sender && is_mailer_daemon(*sender) && is_bounce_subject(*subject)) return "dsn";
  if (is_autoreply_subject(*subject)) return "autoreply";
  return std::nullopt;
}

bool is_bounce_subject(std::string_view subject) {
  // Phrases may stand anywhere in the subject and are written in lower case. Full Unicode lowering
  // is needed for "ÉCHEC DE LA REMISE" to match, since ASCII lowering would leave the "É".
  auto s = unicode_lower(subject);
  return contains_any(s, {"undeliver", "delivery status notification", "returned mail", "delivery failure",
                          "failure notice", "mail delivery failed", "delivery has failed", "delivery delayed",
                          "delayed mail", "warning: could not send message", "successful mail delivery report",
                          "delivered:", "non remis", "non distribuable", "échec de la remise", "remis :",
                          "unzustellbar", "nicht zustellbar"});
}

bool has_autoreply_headers(std::string_view raw) { return has_autoreply_headers(base::text::HeaderFields(raw)); }

bool has_autoreply_headers(const base::text::HeaderFields& h) {
  auto lower = [&](std::string_view name) { return ascii_lower(h.value(name)); };
  auto as = lower("auto-submitted");
  if (!as.empty() && as.starts_with("auto-replied")) return true;
  auto xa = lower("x-autoreply");
  if (!xa.empty() && xa != "no") return true;
  if (!lower("x-autorespond").empty()) return true;
  return lower("precedence") == "auto_reply";
}

bool is_autoreply_subject(std::string_view subject) {
  // Only leading white space goes: what follows a phrase matters.
  auto t = trim_unicode(subject);
  // The offset relies on the trimmed view pointing into the subject. Cutting there, rather than
  // lowering the trimmed view, keeps the blanks at the end.
  auto low = unicode_lower(subject.substr(static_cast<std::size_t>(t.data() - subject.data())));
  static constexpr std::string_view phrases[] = {
      "réponse automatique", "automatic reply", "automatische antwort", "respuesta automática",
      "risposta automatica", "resposta automática", "automatisch antwoord", "out of office autoreply",
      "out of office", "auto-reply", "autoreply"};
  for (auto ph : phrases) {
    if (!low.starts_with(ph)) continue;
    std::string_view rest = std::string_view(low).substr(ph.size());
    while (true) {
      if (rest.starts_with(" ")) rest.remove_prefix(1);
      else if (rest.starts_with("\xC2\xA0")) rest.remove_prefix(2);
      else if (rest.starts_with("\xE2\x80\xAF")) rest.remove_prefix(3);
      else break;
    }
    // A phrase counts only when a colon follows, with plain, no-break or narrow no-break spaces
    // allowed between: "Automatic reply : Hello" matches, "Out of office tomorrow" does not. On a
    // miss the loop tries the next phrase.
    if (rest.starts_with(":")) return true;
  }
  return false;
}

bool is_mailer_daemon(std::string_view address) {
  auto at = address.find('@');
  // Without "@" the whole text is taken as the local part, so a bare "MAILER-DAEMON" is recognised
  // too.
  auto local = ascii_lower(trim_unicode(address.substr(0, at)));
  if (local == "mailer-daemon" || local == "mailerdaemon" || local == "mail-daemon" || local == "mail.daemon" ||
      local == "postmaster")
    return true;
  return local.size() > 16 && local.starts_with("microsoftexchange");
}

}  // namespace kelv::core::mail::mime
