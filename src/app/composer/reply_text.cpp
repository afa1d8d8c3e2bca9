/*
 * Turns a received message into the text a reply or forward opens with, and into the addresses the
 * reply goes to. Body, date and attribution are built by separate functions, and the quoting and
 * forwarding functions take the finished date or attribution as plain text. Recipient lists go
 * through one step that drops repeats and own addresses; the redirect notice then compares a
 * finished recipient list with the message's headers. Nothing is kept between calls except
 * constant tables and the public suffix list, loaded on first use.
 */
#include "app/composer/reply_text.h"

#include <algorithm>
#include <array>

#include <fmt/format.h>
#include <libpsl.h>

#include "app/composer/body_texts.h"
#include "app/composer/html_quote_text.h"
#include "app/helpers/collectors.h"
#include "app/helpers/local_time.h"
#include "app/helpers/script_text.h"
#include "app/helpers/small_texts.h"
#include "base/text/subject.h"
#include "base/text/unicode.h"

namespace kelv::app::composer {

namespace text = base::text;
using core::records::EmailAddress;
using core::records::MailDetail;

namespace {

// A last line without a line feed still counts, and a closing line feed adds no line: "a\nb" and
// "a\nb\n" both give 2.
std::size_t line_count(std::string_view s) {
  if (s.empty()) return 0;
  std::size_t n = static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
  return s.back() == '\n' ? n : n + 1;
}

std::string without_white_space(std::string_view s) {
  std::string out;
  std::size_t p = 0;
  while (p < s.size()) {
    const std::size_t start = p;
    // Decoding moves `p` past one whole code point, so a multi-byte character is kept or dropped
    // as a unit and its original bytes are copied.
    if (!text::is_white_space(text::next_code_point(s, p))) out.append(s.substr(start, p - start));
  }
  return out;
}

// The form in which addresses and domains are compared. It is for matching only: what is shown or
// returned as a recipient keeps its own letter case.
std::string key_of(std::string_view address) { return text::lower_full(text::trim_unicode_space(address)); }

// The bare addresses of `lists`, in order.
std::vector<std::string> addresses_of(std::initializer_list<const std::vector<EmailAddress>*> lists) {
  std::vector<std::string> out;
  for (const auto* list : lists)
    for (const auto& a : *list) out.push_back(a.addr);
  return out;
}

// Each address once (trimmed, compared without case), leaving out own
// addresses and blanks.
std::vector<std::string> distinct_recipients(std::initializer_list<const std::vector<EmailAddress>*> lists,
                                             const std::vector<std::string>& own) {
  return helpers::unique_trimmed_entries(addresses_of(lists), own);
}

// One language's wording, joined as `one`, first value, `two`, second value, `three`.
// `sender_first` puts the sender in the first place instead of the date, as Finnish does: sender,
// " kirjoitti ", date, ":". Spaces around the values belong to the pieces.
struct AttributionRow {
  std::string_view language;
  bool sender_first;
  std::string_view one, two, three;
};

// The row without a language must stay last, because attribution_line falls back on `back()`. Keep
// the array size equal to the number of rows: with a size too large, `back()` would be an empty
// row and the fallback would lose its words.
constexpr std::array<AttributionRow, 21> kAttributions{{
    {"fr", false, "Le ", ", ", " a \u00e9crit :"},
    {"de", false, "Am ", " schrieb ", ":"},
    {"es", false, "El ", ", ", " escribi\u00f3:"},
    {"it", false, "Il giorno ", " ", " ha scritto:"},
    {"pt", false, "Em ", ", ", " escreveu:"},
    {"sv", false, "Den ", " skrev ", ":"},
    {"da", false, "Den ", " skrev ", ":"},
    {"no", false, "Den ", " skrev ", ":"},
    {"nl", false, "Op ", " schreef ", ":"},
    {"fi", true, "", " kirjoitti ", ":"},
    {"pl", false, "W dniu ", " ", " pisze:"},
    {"cs", false, "Dne ", " ", " napsal(a):"},
    {"tr", false, "", " tarihinde ", " \u015funu yazd\u0131:"},
    {"el", false, "\u03a3\u03c4\u03b9\u03c2 ", ", \u03bf/\u03b7 ", " \u03ad\u03b3\u03c1\u03b1\u03c8\u03b5:"},
    {"ru", false, "", ", ", " \u043f\u0438\u0448\u0435\u0442:"},
    {"zh", true, "", " \u4e8e ", " \u5199\u9053\uff1a"},
    {"ja", false, "", "\u3001", " \u306e\u30e1\u30fc\u30eb:"},
    {"ko", false, "", ", ", "\ub2d8\uc774 \uc791\uc131:"},
    {"ar", false, "\u0641\u064a ", "\u060c \u0643\u062a\u0628 ", ":"},
    {"he", false, "\u05d1\u05ea\u05d0\u05e8\u05d9\u05da ", ", \u05de\u05d0\u05ea ", ":"},
    {"", false, "On ", ", ", " wrote:"},
}};

}  // namespace

std::string message_body_text(const MailDetail& m) {
  std::optional<std::string> plain;
  // A plain part of nothing but white space counts as missing, so the HTML part is used instead.
  if (m.bodyText) {
    const auto t = text::trim_unicode_space(*m.bodyText);
    if (!t.empty()) plain = std::string(t);
  }
  std::string out;
  if (plain && m.bodyHtml) {
    auto converted = html_quote_text(*m.bodyHtml);
    // The converted HTML wins only when it has more lines and, white space aside, exactly the same
    // characters. Plain "a b" against converted "a\nb" is 1 line against 2, both "ab", so the
    // HTML's breaks are kept. Any difference in wording leaves the plain part in place.
    const bool richer = !converted.empty() && line_count(converted) > line_count(*plain) &&
                        without_white_space(converted) == without_white_space(*plain);
    out = richer ? std::move(converted) : *plain;
  } else if (plain) {
    out = *plain;
  } else if (m.bodyHtml) {
    out = html_quote_text(*m.bodyHtml);
  }
  return unify_line_ends(out);
}

std::string reply_subject(const std::optional<std::string>& subject, bool forward) {
  const auto n = text::normalize_subject(subject.value_or(""));
  std::string joined;
  // The separator goes in only once something has been joined, so a subject without a list tag
  // gets no extra space.
  for (const auto& part : helpers::present_texts({n.list_tag, n.subject})) joined += (joined.empty() ? "" : " ") + part;
  return std::string(forward ? "Fwd" : "Re") + ": " + joined;
}

std::string sender_display_text(const MailDetail& m, std::string_view fallback) {
  if (!m.from) return std::string(fallback);
  // An empty name is treated like a missing one, which avoids " <address>" with nothing before it.
  if (m.from->name && !m.from->name->empty()) return *m.from->name + " <" + m.from->addr + ">";
  return m.from->addr;
}

std::string attribution_date_text(std::int64_t seconds, std::string_view language) {
  const auto t = helpers::local_civil_time(seconds);
  if (!t) return {};
  // Both month tables start at January, while the civil month counts from 1, hence the `- 1` at
  // each lookup.
  static constexpr std::array<std::string_view, 12> kFr{"janv.", "f\u00e9vr.", "mars", "avr.", "mai", "juin",
                                                        "juil.", "ao\u00fbt", "sept.", "oct.", "nov.", "d\u00e9c."};
  static constexpr std::array<std::string_view, 12> kEn{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  if (language == "fr")
    return fmt::format("{} {} {}, {:02}:{:02}", t->day, kFr[t->month - 1], t->year, t->hour, t->minute);
  if (language == "en") {
    // Hours 0 and 12 both read as 12 on a twelve-hour clock: 0:05 gives "12:05 AM", 12:05 gives
    // "12:05 PM" and 13:05 gives "1:05 PM".
    const unsigned h12 = t->hour % 12 == 0 ? 12 : t->hour % 12;
    return fmt::format("{} {}, {}, {}:{:02}\u202f{}", kEn[t->month - 1], t->day, t->year, h12, t->minute,
                       t->hour < 12 ? "AM" : "PM");
  }
  if (language == "de")
    return fmt::format("{:02}.{:02}.{}, {:02}:{:02}", t->day, t->month, t->year, t->hour, t->minute);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", t->year, t->month, t->day, t->hour, t->minute);
}

std::string attribution_line(std::string_view language, std::string_view date, std::string_view sender) {
  // Starting from the last row makes English the answer for "en", which has no row of its own, and
  // for any code the table lacks.
  const AttributionRow* row = &kAttributions.back();
  for (const auto& r : kAttributions) {
    if (r.language == language) {
      row = &r;
      break;
    }
  }
  const auto first = row->sender_first ? sender : date;
  const auto second = row->sender_first ? date : sender;
  return std::string(row->one) + std::string(first) + std::string(row->two) + std::string(second) +
         std::string(row->three);
}

// A closing line feed yields one more, empty entry: "a\n" gives two results, unlike line_count,
// which counts one line there. An empty text gives one entry.
std::vector<std::string> unquote_lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const auto nl = text.find('\n', start);
    const std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    out.push_back(helpers::strip_quote_markers(line));
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

QuotedReply quoted_reply_text(std::string_view attribution, std::string_view body, bool top_posting) {
  // Trimming keeps blank lines at either end from being quoted. Line ends are unified because the
  // loop cuts at "\n" alone; a leftover "\r" would make a blank line look filled.
  const auto cleaned = unify_line_ends(text::trim_unicode_space(body));
  std::string quoted;
  std::size_t start = 0;
  while (true) {
    const auto nl = cleaned.find('\n', start);
    const std::string_view line = std::string_view(cleaned).substr(start, nl == std::string::npos ? std::string::npos
                                                                                                   : nl - start);
    if (start > 0) quoted += '\n';
    // A line already quoted gets its new ">" without a space, so levels stay together, and a blank
    // line gets no trailing space: "a\n\n> b" becomes "> a\n>\n>> b". An empty body still gives
    // one ">" line.
    if (line.empty()) quoted += '>';
    else if (line.front() == '>') quoted += ">" + std::string(line);
    else quoted += "> " + std::string(line);
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  QuotedReply r;
  if (top_posting) {
    // The two line feeds in front leave room to write above the attribution, with the caret at the
    // very start.
    r.text = "\n\n" + std::string(attribution) + "\n" + quoted + "\n";
    r.cursor = 0;
  } else {
    r.text = std::string(attribution) + "\n" + quoted + "\n\n";
    // Taken after the text is complete, so the caret stands behind the blank line that follows the
    // quote.
    r.cursor = r.text.size();
  }
  return r;
}

std::string forward_text(const MailDetail& m, std::string_view fallback, std::string_view date_text,
                         const ForwardLabels& labels) {
  // Writes each address in the same form as sender_display_text, separated by commas; an empty
  // list gives an empty text, and the To line is then still written.
  const auto listed = [](const std::vector<EmailAddress>& list) {
    std::string text;
    for (const auto& a : list) {
      if (!text.empty()) text += ", ";
      text += a.name && !a.name->empty() ? *a.name + " <" + a.addr + ">" : a.addr;
    }
    return text;
  };
  std::string out = "\n" + labels.title + "\n";
  out += labels.from_label + " " + sender_display_text(m, fallback) + "\n";
  out += labels.date_label + " " + std::string(date_text) + "\n";
  out += labels.subject_label + " " + m.subject.value_or("") + "\n";
  out += labels.to_label + " " + listed(m.to) + "\n";
  if (!m.cc.empty()) out += labels.cc_label + " " + listed(m.cc) + "\n";
  out += "\n" + message_body_text(m) + "\n";
  return out;
}

std::vector<std::string> reply_recipients(const MailDetail& m, const std::vector<std::string>& own) {
  // Order of preference: Mail-Reply-To, then Reply-To, then the sender. The first that applies is
  // used alone, so the result can be empty when it holds own addresses only.
  if (!m.meta.mailReplyTo.empty()) return distinct_recipients({&m.meta.mailReplyTo}, own);
  if (!m.meta.replyTo.empty()) {
    // A Reply-To that only points back to the list: a private reply goes
    // to the sender.
    const auto post = m.meta.list && m.meta.list->post ? key_of(*m.meta.list->post) : std::string();
    // Every Reply-To entry must equal the list's posting address. One other address among them, or
    // a message without a posting address, keeps the whole Reply-To.
    const bool only_list = !post.empty() && std::all_of(m.meta.replyTo.begin(), m.meta.replyTo.end(),
                                                        [&](const EmailAddress& a) { return key_of(a.addr) == post; });
    if (!only_list) return distinct_recipients({&m.meta.replyTo}, own);
  }
  if (!m.from) return {};
  const std::vector<EmailAddress> sender{*m.from};
  return distinct_recipients({&sender}, own);
}

std::vector<std::string> reply_all_recipients(const MailDetail& m, const std::vector<std::string>& own) {
  // Mail-Followup-To replaces the whole set; To and Cc are not added to it.
  if (!m.meta.followupTo.empty()) return distinct_recipients({&m.meta.followupTo}, own);
  std::vector<EmailAddress> sender;
  if (m.from) sender.push_back(*m.from);
  // Unlike in reply_recipients, a Reply-To holding just the list address is kept here, since the
  // answer is meant for everyone. `first` points into the message or at the local `sender`, both
  // of which outlive the call below.
  const std::vector<EmailAddress>* first = !m.meta.mailReplyTo.empty() ? &m.meta.mailReplyTo
                                           : !m.meta.replyTo.empty()   ? &m.meta.replyTo
                                                                       : &sender;
  return distinct_recipients({first, &m.to, &m.cc}, own);
}

std::string registrable_domain(std::string_view address) {
  // The last "@" is the one that separates the domain, as a quoted local part may hold another.
  const auto at = address.rfind('@');
  std::string domain = key_of(at == std::string_view::npos ? address : address.substr(at + 1));
  while (!domain.empty() && domain.back() == '.') domain.pop_back();
  // The public suffix list knows the shared suffixes (hosting sites, cities,
  // second-level country domains): two sites under one of them differ.
  static const psl_ctx_t* const list = psl_latest(nullptr);
  // Falls back on the list built into libpsl when no newer one can be loaded; with neither, the
  // whole domain is returned.
  const psl_ctx_t* ctx = list != nullptr ? list : psl_builtin();
  // The result points into `domain`'s own characters, so it must be copied before `domain` changes
  // or goes away. "mail.example.co.uk" gives "example.co.uk".
  const char* registrable = ctx != nullptr ? psl_registrable_domain(ctx, domain.c_str()) : nullptr;
  // A domain that is itself a public suffix (or no domain at all) stands
  // for itself.
  return registrable != nullptr ? std::string(registrable) : domain;
}

std::optional<ReplyNotice> reply_redirect_notice(const MailDetail& m, const std::vector<std::string>& recipients) {
  if (!m.from) return std::nullopt;
  // The addresses that the message's headers could have steered the reply to. A recipient not
  // among them is skipped, whatever its domain.
  std::vector<std::string> steering;
  if (m.meta.list && m.meta.list->post) steering.push_back(key_of(*m.meta.list->post));
  for (const auto* list : {&m.meta.replyTo, &m.meta.mailReplyTo, &m.meta.followupTo}) {
    for (const auto& a : *list) steering.push_back(key_of(a.addr));
  }
  const auto sender_domain = registrable_domain(m.from->addr);
  for (const auto& r : recipients) {
    const auto key = key_of(r);
    if (std::find(steering.begin(), steering.end(), key) == steering.end()) continue;
    // Registrable domains are compared, so a sender at example.org with a Reply-To at
    // mail.example.org raises no notice, while one at example.net does. The first such recipient
    // is reported.
    if (registrable_domain(r) != sender_domain)
      return ReplyNotice{std::string(text::trim_unicode_space(r)), m.from->addr};
  }
  return std::nullopt;
}

bool recipients_contain_address(std::string_view address, const std::vector<std::string>& recipients) {
  const auto wanted = text::lower_full(address);
  return std::any_of(recipients.begin(), recipients.end(),
                     [&](const std::string& r) { return text::lower_full(r).find(wanted) != std::string::npos; });
}

}  // namespace kelv::app::composer
