/*
 * Turns a loaded message into what the reader shows: a sanitised HTML page, plain text laid out as
 * such a page, or bare text. choose_body tries the message's own HTML first, then a page built
 * from the quoted parts of its text, and leaves the text unpainted when there is nothing to set
 * apart. The other functions prepare what surrounds that result, and the text to use when a page
 * is given up. subject_kind_of serves both the quote search and the page options, so the two agree
 * on whether a message is a reply or a forward.
 */
#include "app/reader/body_choice.h"

#include <algorithm>

#include "app/helpers/collectors.h"
#include "core/mail/mime/parsed.h"
#include "base/text/small_text.h"
#include "base/text/subject.h"
#include "base/text/unicode.h"
#include "mailview/page/message_html.h"
#include "mailview/quotes/fixed_width.h"
#include "mailview/quotes/plain_page.h"

namespace kelv::app::reader {

namespace {

namespace quotes = mailview::quotes;

// In bytes, not characters; a text of exactly 1,048,576 bytes is still searched.
constexpr std::size_t kQuoteSearchLimit = 1024 * 1024;

}  // namespace

quotes::SubjectKind subject_kind_of(const std::optional<std::string>& subject) {
  if (!subject) return quotes::SubjectKind::Neither;
  switch (base::text::normalize_subject(*subject).prefix_kind) {
    case base::text::PrefixKind::Reply: return quotes::SubjectKind::Reply;
    case base::text::PrefixKind::Forward: return quotes::SubjectKind::Forward;
    case base::text::PrefixKind::None: break;
  }
  return quotes::SubjectKind::Neither;
}

std::string quoted_text_html(const std::vector<quotes::QuotePart>& parts, bool fixed_width) {
  return quotes::plain_text_page(parts, fixed_width);
}

BodyChoice choose_body(const core::records::MailDetail& detail) {
  BodyChoice out;
  // A page from the sanitiser settles the choice: the text part is not looked at, even when the
  // message has one.
  if (auto prepared = mailview::page::sanitize_message_html(detail)) {
    out.html = std::move(prepared->html);
    if (prepared->remote_blocked) out.html_unblocked = std::move(prepared->html_unblocked);
    return out;
  }
  if (!detail.bodyText || detail.bodyText->empty()) return out;
  // Past a megabyte a text is shown as it is, without looking for quotes:
  // the search reads every line, on the window's thread.
  if (detail.bodyText->size() > kQuoteSearchLimit) {
    out.plain_text = *detail.bodyText;
    out.fixed_width = quotes::wants_fixed_width(out.plain_text);
    return out;
  }
  const auto parts = quotes::split_quoted_text(*detail.bodyText, subject_kind_of(detail.subject));
  // A single part that is not the sender's own text is enough to lay out a page, so a signature
  // without a quote counts too.
  const bool folds = std::ranges::any_of(parts, [](const quotes::QuotePart& p) { return p.kind != quotes::QuotePart::Text; });
  if (!folds) {
    out.plain_text = *detail.bodyText;
    out.fixed_width = quotes::wants_fixed_width(out.plain_text);
    return out;
  }
  // The built page goes into a copy of the message, in place of its HTML, so that it passes the
  // same sanitiser as a sender's page. html_unblocked stays empty on this path.
  auto laid_out = detail;
  laid_out.bodyHtml = quoted_text_html(parts, quotes::wants_fixed_width(*detail.bodyText));
  if (auto prepared = mailview::page::sanitize_message_html(laid_out)) out.html = std::move(prepared->html);
  else out.plain_text = *detail.bodyText;
  return out;
}

QString shown_text_of(std::string_view text) {
  if (text.find('\r') == std::string_view::npos)
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  std::string lines;
  lines.reserve(text.size());
  std::size_t start = 0;
  // Each piece stops before the "\r" and the next starts on the "\n", which is thus kept: for
  // "a\r\nb", cr is 1, "a" is appended, start becomes 2 and "\nb" follows. A "\r" without "\n"
  // after it stays in the text.
  for (std::size_t cr = text.find("\r\n"); cr != std::string_view::npos; cr = text.find("\r\n", start)) {
    lines.append(text.substr(start, cr - start));
    start = cr + 1;
  }
  lines.append(text.substr(start));
  return QString::fromStdString(lines);
}

std::string given_up_page_text(const core::records::MailDetail& detail) {
  // An empty text part counts as none, so the HTML still gets its turn; with neither, the result
  // is empty.
  if (detail.bodyText && !detail.bodyText->empty()) return *detail.bodyText;
  if (detail.bodyHtml) return core::mail::mime::html_to_text(*detail.bodyHtml);
  return {};
}

ShownSubject shown_subject(std::string_view subject) {
  namespace text = base::text;
  const auto normalized = text::normalize_subject(subject);
  std::string joined;
  for (const auto& part : helpers::present_texts({normalized.list_tag, normalized.subject}))
    joined += (joined.empty() ? "" : " ") + part;
  ShownSubject out;
  // Any run of white space, line breaks of folded headers included, is one
  // space; none at either end.
  bool space = false;
  for (const char c : joined) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f') {
      // The space is only noted here and written before the next visible character. A run at the
      // start is dropped because out.text is still empty, and one at the end is never written: " a
      // \r\n b " gives "a b".
      space = !out.text.empty();
      continue;
    }
    if (space) out.text += ' ';
    space = false;
    out.text += c;
  }
  out.reply_kind = normalized.prefix_kind == text::PrefixKind::Reply     ? 1
                   : normalized.prefix_kind == text::PrefixKind::Forward ? 2
                                                                          : 0;
  return out;
}

mailview::render::RenderOptions page_options(const PageTexts& texts, const core::records::MailDetail& detail) {
  namespace rr = mailview::render;
  rr::RenderOptions o;
  // The page puts the name after the label itself.
  std::string_view by = texts.forwarded_by;
  by = by.substr(0, std::min(by.size(), by.find('\x01')));
  o.forwarded_by_label = std::string(base::text::trim_unicode_space(by));
  o.forwarded_message_label = texts.forwarded_message;
  o.subject_label = texts.subject_label;
  o.to_label = texts.to_label;
  o.cc_label = texts.cc_label;
  // An empty label leaves the value RenderOptions starts with.
  if (!texts.signature_label.empty()) o.signature_label = texts.signature_label;
  o.language = static_cast<std::uint8_t>(texts.language);
  if (detail.from) {
    const auto& name = detail.from->name;
    // A name of blanks only names no one: the address stands in.
    const bool named = name && !base::text::trim_unicode_space(*name).empty();
    // A blank name with an address gives the address; if that is empty too, the sender is unset
    // rather than an empty string.
    o.sender = named ? *name : detail.from->addr;
    if (o.sender->empty()) o.sender.reset();
  }
  switch (subject_kind_of(detail.subject)) {
    case quotes::SubjectKind::Reply: o.subject_kind = rr::SubjectKind::Reply; break;
    case quotes::SubjectKind::Forward: o.subject_kind = rr::SubjectKind::Forward; break;
    case quotes::SubjectKind::Neither: o.subject_kind = rr::SubjectKind::Neither; break;
  }
  return o;
}

}  // namespace kelv::app::reader
