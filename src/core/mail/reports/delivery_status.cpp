/*
 * Turns a raw delivery notice into the id of the message it is about and the outcome for each
 * recipient. One walk over the MIME parts fills a WalkState: status parts give recipients, an
 * envelope id and a date, returned copies give a Message-ID, and plain text is gathered for later.
 * Only when no status part named a recipient, and the root is not multipart/report, is that text
 * searched for addresses and codes. The id is then picked from several sources in a fixed order,
 * and a notice without a recipient or an id gives nothing. The last functions build a storage key
 * and group uids by size and into comma-separated runs.
 */
#include "core/mail/reports/delivery_status.h"

#include <algorithm>
#include <unordered_map>

#include "core/mail/mime/date.h"
#include "core/mail/mime/kinds.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/reports/report_fields.h"
#include "base/text/header_text.h"
#include "base/text/parsing_steps.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::reports {

namespace {

using base::text::ascii_lower;
using base::text::trim_ascii_space;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words are views into `s`, so the text behind it must outlive them. Runs of white space give
// no empty words.
std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t b = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    if (i > b) out.push_back(s.substr(b, i - b));
  }
  return out;
}

std::string collapse_space(std::string_view s) {
  std::string out;
  for (auto w : words(s)) {
    if (!out.empty()) out += ' ';
    out.append(w);
  }
  return out;
}

// Only the first digit, the class, counts: "5.1.1" gives "failed". An empty result means the
// status tells nothing, and the callers then give up on that group or text.
std::string action_of_status(std::string_view status) {
  if (status.empty()) return {};
  switch (status.front()) {
    case '2': return "delivered";
    case '5': return "failed";
    case '4': return "delayed";
    default: return {};
  }
}

// "550", "421:" or "554-": a bare reply code of class 4 or 5.
bool is_reply_code_word(std::string_view w) {
  while (!w.empty() && (w.back() == ':' || w.back() == '-')) w.remove_suffix(1);
  return w.size() == 3 && (w[0] == '4' || w[0] == '5') && is_digit(w[1]) && is_digit(w[2]);
}

// Looks no further than the first id: when that one is empty the result is none, even if others
// follow.
std::optional<std::string> first_message_id(std::string_view value) {
  auto ids = mime::parse_message_ids(value);
  if (ids.empty() || ids.front().empty()) return std::nullopt;
  return ids.front();
}

// What one walk over the parts has found so far. The optional values keep the first find, `human`
// grows with each plain text part, and `reports` holds a recipient once.
struct WalkState {
  std::optional<std::string> returned_id, envelope_id;
  std::optional<std::int64_t> last_attempt;
  std::string human;
  std::vector<RecipientStatus> reports;
};

// Compares exactly, so both sides must already be lower-cased, as the callers do with lower_full.
bool has_recipient(const std::vector<RecipientStatus>& list, std::string_view r) {
  return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.recipient == r; });
}

// Reads one delivery-status part group by group into `mine`, then merges that into the state
// shared by all parts.
void read_status_part(std::string_view body, WalkState& st) {
  const std::string text = crlf_to_lf(body);
  std::vector<RecipientStatus> mine;
  for (auto group : split_groups(text)) {
    const std::string unfolded = unfold(group);
    std::vector<std::pair<std::string, std::string>> fields;
    for (auto line : split_lines(unfolded))
      if (auto f = base::text::split_status_field_line(line)) fields.push_back(std::move(*f));
    // Returns the first field of that name. The pointer leads into `fields` and is good only
    // within this group.
    auto get = [&](std::string_view n) -> const std::string* {
      for (const auto& [k, v] : fields)
        if (k == n) return &v;
      return nullptr;
    };
    // Has to come before the recipient checks: a group that describes the whole message names no
    // recipient and is skipped just below.
    if (!st.envelope_id) {
      if (const auto* v = get("original-envelope-id")) st.envelope_id = *v;
      else if (const auto* v2 = get("x-original-message-id")) st.envelope_id = *v2;
    }
    // Final-Recipient is preferred wherever it stands in the group; Original-Recipient is used
    // only without it.
    const std::string* rv = get("final-recipient");
    if (!rv) rv = get("original-recipient");
    if (!rv) continue;
    std::string recipient = dsn_field_address(*rv);
    if (recipient.find('@') == std::string::npos) continue;
    std::optional<std::string> diagnostic;
    if (const auto* d = get("diagnostic-code")) {
      // The same cut at the first semicolon serves here: "smtp; 550 5.1.1  User unknown" becomes
      // "550 5.1.1 User unknown".
      auto c = collapse_space(dsn_field_address(*d));
      if (!c.empty()) diagnostic = std::move(c);
    }
    std::string status;
    const auto* sv = get("status");
    // The Status field is asked first, then the diagnostic text. With no code in either, the
    // status stays empty.
    if (auto code = sv ? find_enhanced_status(*sv) : std::nullopt) status = *code;
    else if (diagnostic)
      if (auto c2 = find_enhanced_status(*diagnostic)) status = *c2;
    std::string action;
    // An Action field is taken as it stands, whatever the status says. Without one the status
    // class decides, and a group that has neither is dropped.
    if (const auto* a = get("action")) {
      action = ascii_lower(*a);
    } else {
      action = action_of_status(status);
      if (action.empty()) continue;
    }
    recipient = base::text::lower_full(recipient);
    if (has_recipient(mine, recipient)) continue;
    mine.push_back({std::move(recipient), std::move(action), std::move(status), std::move(diagnostic)});
  }
  // Searched over the whole part rather than per group. A date that does not parse is passed over
  // for the next line, and a date from an earlier part stays.
  if (!st.last_attempt) {
    for (auto line : split_lines(text)) {
      auto f = base::text::split_status_field_line(line);
      if (!f || f->first != "last-attempt-date") continue;
      if (auto d = mime::parse_rfc5322_date(f->second)) {
        st.last_attempt = d->unix_seconds;
        break;
      }
    }
  }
  // A recipient already reported by an earlier part keeps that earlier outcome.
  for (auto& e : mine)
    if (!has_recipient(st.reports, e.recipient)) st.reports.push_back(std::move(e));
}

// The fallback for notices written only for people: one status, action and diagnostic are worked
// out for the whole text and given to each address found in it.
std::optional<std::vector<RecipientStatus>> read_plain_bounce(std::string_view human) {
  const std::string text = crlf_to_lf(human);
  // Stops where the returned copy starts, so that addresses and numbers in the original message
  // are not read as part of the notice.
  const std::string_view readable = std::string_view(text).substr(0, original_message_start(text));
  const std::string lower = ascii_lower(readable);

  std::optional<std::string> status = find_enhanced_status(lower);
  if (!status) {
    for (auto w : words(lower)) {
      if (is_reply_code_word(w)) {
        // A bare reply code keeps only its class: "550" becomes "5.0.0" and "421:" becomes
        // "4.0.0".
        status = std::string(1, w[0]) + ".0.0";
        break;
      }
    }
  }
  std::string action;
  if (status) {
    action = action_of_status(*status);
  } else {
    static constexpr std::string_view kDelayed[] = {"delayed", "will keep trying", "will be retried", "still trying",
                                                    "temporary"};
    static constexpr std::string_view kFailed[] = {"permanent", "could not be delivered", "wasn't able to deliver",
                                                   "failed", "undeliverable", "unable to deliver"};
    // Delay phrases are tried before failure phrases, so "delivery failed, will keep trying"
    // counts as delayed.
    for (auto w : kDelayed)
      if (action.empty() && lower.find(w) != std::string::npos) action = "delayed";
    for (auto w : kFailed)
      if (action.empty() && lower.find(w) != std::string::npos) action = "failed";
  }
  if (action.empty()) return std::nullopt;

  std::optional<std::string> diagnostic;
  for (auto line : split_lines(readable)) {
    auto t = trim_ascii_space(line);
    auto ws = words(t);
    // A status built from a reply code, such as "5.0.0", need not occur in the text; a line that
    // opens with the bare code, like "550 User unknown", is then the one that matches.
    bool hit = (status && t.find(*status) != std::string_view::npos) || (!ws.empty() && is_reply_code_word(ws[0]) &&
                                                                          ws[0].size() == 3);
    if (hit) {
      diagnostic = std::string(t);
      break;
    }
  }

  std::vector<RecipientStatus> out;
  std::string token;
  auto flush = [&] {
    std::string_view t = token;
    auto edge = [](char c) { return c == '\'' || c == '.' || c == ':'; };
    while (!t.empty() && edge(t.front())) t.remove_prefix(1);
    while (!t.empty() && edge(t.back())) t.remove_suffix(1);
    std::string a = base::text::lower_full(t);
    token.clear();
    auto at = a.find('@');
    if (at == std::string::npos || at == 0 || a.find('.', at) == std::string::npos) return;
    if (mime::is_mailer_daemon(a) || has_recipient(out, a)) return;
    out.push_back({std::move(a), action, status.value_or(""), diagnostic});
  };
  for (char c : readable) {
    if (is_space(c) || std::string_view("\"(),;<>[]").find(c) != std::string_view::npos) flush();
    else token += c;
  }
  // The last token has no separator after it, so it is ended here.
  flush();
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace

// Finds the first code of the form class.subject.detail, class 2, 4 or 5. In "550 5.1.1 User
// unknown" the first "5" has no dot after it and the second follows a digit, so "5.1.1" is
// returned.
std::optional<std::string> find_enhanced_status(std::string_view s) {
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[i];
    if (c != '2' && c != '4' && c != '5') continue;
    // A digit or dot in front means the middle of a longer number, as in "15.1.1".
    if (i > 0 && (is_digit(s[i - 1]) || s[i - 1] == '.')) continue;
    std::size_t j = i + 1;
    if (j >= n || s[j] != '.') continue;
    ++j;
    // Counting goes up to four digits so that a run longer than three is noticed and refused.
    std::size_t a = j;
    while (j < n && is_digit(s[j]) && j - a < 4) ++j;
    if (j - a < 1 || j - a > 3) continue;
    if (j >= n || s[j] != '.') continue;
    ++j;
    std::size_t b = j;
    while (j < n && is_digit(s[j]) && j - b < 4) ++j;
    if (j - b < 1 || j - b > 3) continue;
    if (j < n && (is_digit(s[j]) || (s[j] == '.' && j + 1 < n && is_digit(s[j + 1])))) continue;
    return std::string(s.substr(i, j - i));
  }
  return std::nullopt;
}

std::string dsn_field_address(std::string_view value) {
  auto semi = value.find(';');
  if (semi != std::string_view::npos) value = value.substr(semi + 1);
  return std::string(strip_brackets_at_ends(trim_ascii_space(value)));
}

// Byte offset of the first line that looks like the start of the returned message, or the text's
// size when there is none. The text must have bare LF line ends.
std::size_t original_message_start(std::string_view text) {
  static constexpr std::string_view kStarts[] = {"return-path:", "received:", "message-id:", "from:", "date:"};
  static constexpr std::string_view kContains[] = {"below this line",    "copy of the message",
                                                   "original message",   "message d'origine",
                                                   "ursprüngliche nachricht", "headers of the message"};
  std::size_t offset = 0;
  for (auto line : split_lines(text)) {
    const std::string l = ascii_lower(trim_ascii_space(line));
    bool hit = std::any_of(std::begin(kStarts), std::end(kStarts), [&](auto p) { return l.starts_with(p); }) ||
               std::any_of(std::begin(kContains), std::end(kContains),
                           [&](auto p) { return l.find(p) != std::string::npos; });
    if (hit) return offset;
    // The extra one is the LF that is not part of the line; with CR LF the offsets would drift by
    // a byte per line.
    offset += line.size() + 1;
  }
  return text.size();
}

std::optional<DeliveryStatus> parse_delivery_status(std::string_view raw) {
  auto parsed = mime::parse_message(raw);
  if (!parsed) return std::nullopt;
  const auto& m = **parsed;
  WalkState st;
  for (const auto& part : m.parts) {
    if (part.kind == mime::BodyKind::Message && part.message) {
      if (!st.returned_id && part.message->message_id && !part.message->message_id->empty())
        st.returned_id = *part.message->message_id;
      continue;
    }
    // HTML never reaches st.human, so the address search does not have to deal with markup.
    if (part.kind == mime::BodyKind::Html || part.kind == mime::BodyKind::Multipart) continue;
    const std::string body = part.kind == mime::BodyKind::Message ? part.body : part_text(part).value_or("");
    const auto& ct = part.content_type;
    // A part without a content type counts as plain text, the MIME default.
    const bool plain = !ct || ct->is("text", "plain");
    if (plain) {
      st.human += body;
      st.human += '\n';
    } else if (ct->is("text", "rfc822-headers") || ct->is("message", "rfc822") ||
               ct->is("message", "rfc822-headers")) {
      if (st.returned_id) continue;
      const std::string text = unfold(crlf_to_lf(body));
      for (auto line : split_lines(text)) {
        auto f = field_line(line);
        if (f && base::text::ascii_iequals(f->name, "message-id")) {
          st.returned_id = first_message_id(f->value);
          break;
        }
      }
    } else if (ct->is("message", "delivery-status") || ct->is("message", "global-delivery-status")) {
      read_status_part(body, st);
    }
  }

  if (st.reports.empty()) {
    const auto& root = m.parts.front().content_type;
    // A multipart/report whose status parts yielded no recipient is given up rather than guessed
    // at from its wording.
    if (root && root->is("multipart", "report")) return std::nullopt;
    auto plain = read_plain_bounce(st.human);
    if (!plain) return std::nullopt;
    st.reports = std::move(*plain);
  }

  // Sources in falling order: the returned copy, the envelope id, the last In-Reply-To id, then a
  // Message-ID line in the copy quoted in the plain text.
  std::optional<std::string> id = st.returned_id;
  if (!id && st.envelope_id) {
    std::string e(strip_brackets_at_ends(trim_ascii_space(*st.envelope_id)));
    // An envelope id may be any token the sender chose; only one with an "@" can pass for a
    // Message-ID.
    if (e.find('@') != std::string::npos) id = std::move(e);
  }
  if (!id && !m.in_reply_to.empty()) id = m.in_reply_to.back();
  if (!id) {
    const std::string human = crlf_to_lf(st.human);
    const std::string copy = unfold(std::string_view(human).substr(original_message_start(human)));
    for (auto line : split_lines(copy)) {
      while (!line.empty() && (line.front() == '>' || line.front() == ' ')) line.remove_prefix(1);
      auto f = field_line(line);
      if (!f || !base::text::ascii_iequals(f->name, "message-id")) continue;
      // Unlike in the header parts above, a Message-ID line without a usable id does not end the
      // search.
      if ((id = first_message_id(f->value))) break;
    }
  }
  if (!id) return std::nullopt;
  DeliveryStatus out;
  out.original_id = base::text::strip_angle_brackets(*id);
  if (out.original_id.empty()) return std::nullopt;
  out.recipients = std::move(st.reports);
  // The time falls back from the last attempt to the notice's own date, then to the current time.
  out.at = st.last_attempt ? *st.last_attempt : (m.date ? m.date->unix_seconds : now_unix_seconds());
  return out;
}

std::string dsn_uid_key(std::string_view account_id) { return "dsn_uid:" + std::string(account_id); }

std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> split_by_recorded_size(
    const std::vector<std::uint32_t>& uids, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& sizes) {
  std::unordered_map<std::uint32_t, std::uint64_t> size_of(sizes.begin(), sizes.end());
  std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> out;
  for (auto uid : uids) {
    // Uids recorded as at most kWholeNoticeBytes go first; larger ones and those with no recorded
    // size go second. Both lists keep the order of `uids`.
    auto it = size_of.find(uid);
    (it != size_of.end() && it->second <= kWholeNoticeBytes ? out.first : out.second).push_back(uid);
  }
  return out;
}

std::vector<std::string> uid_runs(const std::vector<std::uint32_t>& uids, std::size_t n) {
  // A step of zero would never advance the loop below. With n = 2, the uids 7, 8, 9 give "7,8" and
  // "9"; no uids give no runs.
  if (n == 0) n = 1;
  std::vector<std::string> out;
  for (std::size_t i = 0; i < uids.size(); i += n) {
    std::string run;
    for (std::size_t j = i; j < std::min(uids.size(), i + n); ++j) {
      if (!run.empty()) run += ',';
      run += std::to_string(uids[j]);
    }
    out.push_back(std::move(run));
  }
  return out;
}

}  // namespace kelv::core::mail::reports
