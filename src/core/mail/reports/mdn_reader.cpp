/*
 * Turns a raw read receipt into a report. The message is parsed as MIME, the first readable
 * disposition-notification part is flattened into a map of lower-case field names, and small
 * readers then pick the message ID and the reader from that map. The parsed message's own headers
 * serve as fallback when the report part lacks a field. A missing ID or reader ends the whole
 * parse with no result.
 */
#include "core/mail/reports/mdn_reader.h"

#include <map>

#include "core/mail/mime/disposition_type.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/reports/report_fields.h"
#include "base/text/header_text.h"
#include "base/text/unicode.h"

namespace kelv::core::mail::reports {

namespace {

using base::text::ascii_lower;
using base::text::trim_ascii_space;

std::string_view after_last(std::string_view s, char c) {
  auto p = s.rfind(c);
  return p == std::string_view::npos ? s : s.substr(p + 1);
}

// The report's own field wins. If it is absent or empty, the first In-Reply-To entry is tried, and
// References, whose last entry is the nearest parent, only when In-Reply-To has no entries.
std::optional<std::string> read_message_id(const std::map<std::string, std::string>& fields,
                                           const mime::ParsedMessage& m) {
  if (auto it = fields.find("original-message-id"); it != fields.end()) {
    auto id = base::text::strip_angle_brackets(it->second);
    if (!id.empty()) return id;
  }
  std::string chosen;
  if (!m.in_reply_to.empty()) chosen = m.in_reply_to.front();
  else if (!m.references.empty()) chosen = m.references.back();
  else return std::nullopt;
  auto id = base::text::strip_angle_brackets(chosen);
  if (id.empty()) return std::nullopt;
  return id;
}

std::optional<std::string> read_recipient(const std::map<std::string, std::string>& fields,
                                          const mime::ParsedMessage& m) {
  auto it = fields.find("final-recipient");
  if (it == fields.end()) it = fields.find("original-recipient");
  if (it != fields.end()) {
    auto v = strip_brackets_at_ends(trim_ascii_space(after_last(it->second, ';')));
    return base::text::lower_full(v);
  }
  for (const auto& a : mime::flatten_addresses(m.from))
    if (a.addr && !a.addr->empty()) return base::text::lower_full(*a.addr);
  return std::nullopt;
}

}  // namespace

std::optional<MdnReport> parse_mdn_report(std::string_view raw) {
  auto parsed = mime::parse_message(raw);
  if (!parsed) return std::nullopt;
  const auto& m = **parsed;
  std::optional<std::string> report_text;
  // A matching part without readable text is passed over, so a later matching part can still
  // supply the report.
  for (const auto& part : m.parts) {
    if (!part.content_type || !part.content_type->is("message", "disposition-notification")) continue;
    if (auto t = part_text(part)) {
      report_text = std::move(t);
      break;
    }
  }
  if (!report_text) return std::nullopt;

  std::map<std::string, std::string> fields;
  // Line endings go first because unfolding looks for a bare LF before the space or tab. The
  // result is kept in a named string since the lines below are views into it.
  const std::string text = unfold(crlf_to_lf(*report_text));
  for (auto line : split_lines(text))
    if (auto f = field_line(line)) fields[ascii_lower(f->name)] = std::string(f->value);

  MdnReport r;
  auto id = read_message_id(fields, m);
  if (!id) return std::nullopt;
  r.message_id = std::move(*id);
  auto who = read_recipient(fields, m);
  if (!who) return std::nullopt;
  r.recipient = std::move(*who);

  // Without a Disposition field the receipt says the message was shown.
  const auto disp = fields.find("disposition");
  r.disposition = mime::disposition_type(disp != fields.end() ? std::string_view(disp->second) : "displayed");

  r.at = m.date ? m.date->unix_seconds : now_unix_seconds();
  return r;
}

}  // namespace kelv::core::mail::reports
