/*
 * Parses a raw message as MIME and walks its parts once, taking the addresses that failed for good
 * from the delivery-status parts and the List-Id and Message-ID from the returned copy. That copy
 * is either an opened inner message, whose parsed headers are used, or a block of header text,
 * searched line by line. A message with no permanently failed address gives no report, even when
 * both ids were found.
 */
#include "core/mail/reports/bounce.h"

#include <algorithm>

#include "core/mail/mime/kinds.h"
#include "core/mail/mime/parsed.h"
#include "core/mail/reports/report_fields.h"
#include "base/text/header_text.h"

namespace kelv::core::mail::reports {

namespace {

using base::text::ascii_iequals;
using base::text::ascii_lower;
using base::text::trim_ascii_space;

// The List-Id line of a header block given as text ("" when it is there but
// empty), none without one.
std::optional<std::string> list_id_in_header_text(std::string_view block) {
  const std::string text = unfold(crlf_to_lf(block));
  for (auto line : split_lines(text)) {
    auto f = field_line(line);
    if (f && ascii_iequals(f->name, "list-id")) return std::string(f->value);
  }
  return std::nullopt;
}

// The Message-ID line of a header block given as text.
std::optional<std::string> message_id_in_header_text(std::string_view block) {
  const std::string text = unfold(crlf_to_lf(block));
  for (auto line : split_lines(text)) {
    auto f = field_line(line);
    if (f && ascii_iequals(f->name, "message-id")) {
      // The first Message-ID line decides: when nothing is left inside its brackets the result is
      // none, and no later line is tried.
      auto id = base::text::strip_angle_brackets(f->value);
      if (!id.empty()) return id;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// Permanent failures of one delivery-status part, each once.
std::vector<std::string> failed_recipients(std::string_view status_text) {
  std::vector<std::string> out;
  const std::string text = crlf_to_lf(status_text);
  for (auto group : split_groups(text)) {
    // Declared per group, so the action or status of one recipient cannot carry over to the next.
    std::optional<std::string> recipient;
    bool final_seen = false;
    std::string action, status;
    for (auto line : split_lines(group)) {
      auto f = field_line(line);
      if (!f || f->name.empty()) continue;
      const std::string name = ascii_lower(f->name);
      if (name == "final-recipient") {
        recipient = ascii_lower(address_after_last_semicolon(f->value));
        final_seen = true;
      } else if (name == "original-recipient") {
        // Original-Recipient only fills in until a Final-Recipient is read; a Final-Recipient
        // further down still replaces it.
        if (!final_seen && !recipient) recipient = ascii_lower(address_after_last_semicolon(f->value));
      } else if (name == "action") {
        action = ascii_lower(f->value);
      } else if (name == "status") {
        status = std::string(f->value);
      }
    }
    // A recipient, the action "failed" and a class 5 status must all be there: "failed" with 5.1.1
    // passes, "failed" with 4.4.7 does not. A group naming no recipient drops out here too.
    if (!recipient || action != "failed" || status.empty() || status.front() != '5') continue;
    if (recipient->find('@') == std::string::npos) continue;
    if (std::find(out.begin(), out.end(), *recipient) == out.end()) out.push_back(*recipient);
  }
  return out;
}

}  // namespace

std::optional<BounceReport> parse_bounce_report(std::string_view raw) {
  auto parsed = mime::parse_message(raw);
  if (!parsed) return std::nullopt;
  const auto& m = **parsed;
  BounceReport report;
  for (const auto& part : m.parts) {
    const auto& ct = part.content_type;
    if (part.kind == mime::BodyKind::Message && part.message) {
      const auto& inner = *part.message;
      // Each of the two ids is kept from the first part that has it, independently of the other.
      if (!report.listId && inner.header("List-Id"))
        report.listId = base::text::header_value(inner.raw_header_block, "List-Id");
      if (!report.returnedMessageId && inner.message_id && !inner.message_id->empty())
        report.returnedMessageId = *inner.message_id;
      continue;
    }
    std::optional<std::string> body = part_text(part);
    if (!body && part.kind == mime::BodyKind::Message) body = part.body;  // left unopened: read as text
    if (!body || !ct) continue;
    if (ct->is("text", "rfc822-headers") || ct->is("message", "rfc822")) {
      if (!report.listId) report.listId = list_id_in_header_text(*body);
      if (!report.returnedMessageId) report.returnedMessageId = message_id_in_header_text(*body);
    } else if (ct->is("message", "delivery-status") || ct->is("message", "global-delivery-status")) {
      for (auto& a : failed_recipients(*body)) report.addresses.push_back(std::move(a));
    }
  }
  report.addresses.erase(std::unique(report.addresses.begin(), report.addresses.end()), report.addresses.end());
  if (report.addresses.empty()) return std::nullopt;
  return report;
}

std::string normalize_list_id(std::string_view value) {
  auto lt = value.rfind('<');
  auto gt = value.rfind('>');
  // "News <News.Example.org>" gives "news.example.org". When the last ">" stands before the last
  // "<", as in "a>b<c", the whole value is kept.
  if (lt != std::string_view::npos && gt != std::string_view::npos && lt < gt) value = value.substr(lt + 1, gt - lt - 1);
  return ascii_lower(trim_ascii_space(value));
}

}  // namespace kelv::core::mail::reports
