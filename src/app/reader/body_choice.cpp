#include "app/reader/body_choice.h"

#include <algorithm>

#include "core/mail/text/small_text.h"
#include "core/mail/text/subject.h"
#include "mailview/page/message_html.h"

namespace kelv::app::reader {

namespace {

namespace quotes = mailview::quotes;

std::string escaped_with_breaks(std::string_view text) {
  std::string out;
  for (char c : core::mail::text::escape_html(text)) {
    if (c == '\n') out += "<br>";
    else if (c != '\r') out += c;
  }
  return out;
}

}  // namespace

quotes::SubjectKind subject_kind_of(const std::optional<std::string>& subject) {
  if (!subject) return quotes::SubjectKind::Neither;
  switch (core::mail::text::normalize_subject(*subject).prefix_kind) {
    case core::mail::text::PrefixKind::Reply: return quotes::SubjectKind::Reply;
    case core::mail::text::PrefixKind::Forward: return quotes::SubjectKind::Forward;
    case core::mail::text::PrefixKind::None: break;
  }
  return quotes::SubjectKind::Neither;
}

std::string quoted_text_html(const std::vector<quotes::QuotePart>& parts) {
  std::string html = "<div style=\"font:15px/1.6 sans-serif;color:#202124;padding:2px 0\">";
  for (const auto& p : parts) {
    const auto text = escaped_with_breaks(p.text);
    switch (p.kind) {
      case quotes::QuotePart::Quote:
        html += "<div class=\"gmail_quote\"><blockquote class=\"gmail_quote\">" + text + "</blockquote></div>";
        break;
      case quotes::QuotePart::SignatureBlock:
        html += "<div class=\"gmail_signature\">" + text + "</div>";
        break;
      case quotes::QuotePart::Text:
        html += "<div>" + text + "</div>";
        break;
    }
  }
  return html + "</div>";
}

BodyChoice choose_body(const core::records::MailDetail& detail) {
  BodyChoice out;
  if (auto prepared = mailview::page::sanitize_message_html(detail)) {
    out.html = std::move(prepared->html);
    if (prepared->remote_blocked) out.html_unblocked = std::move(prepared->html_unblocked);
    return out;
  }
  if (!detail.bodyText || detail.bodyText->empty()) return out;
  const auto parts = quotes::split_quoted_text(*detail.bodyText, subject_kind_of(detail.subject));
  const bool folds = std::ranges::any_of(parts, [](const quotes::QuotePart& p) { return p.kind != quotes::QuotePart::Text; });
  if (!folds) {
    out.plain_text = *detail.bodyText;
    return out;
  }
  auto laid_out = detail;
  laid_out.bodyHtml = quoted_text_html(parts);
  if (auto prepared = mailview::page::sanitize_message_html(laid_out)) out.html = std::move(prepared->html);
  else out.plain_text = *detail.bodyText;
  return out;
}

}  // namespace kelv::app::reader
