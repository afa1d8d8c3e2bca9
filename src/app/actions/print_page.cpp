/*
 * Builds the page as one string, in one of two forms that share the same policy head and print
 * script. Sanitised HTML goes between the two as it is, since it is already markup. Without it,
 * the page is put together from the message's fields, and each of them passes through escape_html
 * on its way in.
 */
#include "app/actions/print_page.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "base/text/small_text.h"

namespace kelv::app::actions {

namespace {

using base::text::escape_html;

std::string head_meta() {
  std::string out = "<meta charset=\"utf-8\">";
  // A policy in a meta element governs only what comes after it, so this head must precede the
  // message's content. The hash has to match the text between kPrintScript's tags byte for byte:
  // if one changes alone, the browser refuses the script and no print dialog opens.
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
         "style-src 'unsafe-inline'; script-src 'sha256-";
  out += kPrintScriptHash;
  out += "'\">";
  return out;
}

// The addresses alone, without their display names.
std::vector<std::string> address_list(const std::vector<core::records::EmailAddress>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& a : list) out.push_back(a.addr);
  return out;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const auto& t : texts) {
    if (!out.empty()) out += ", ";
    out += t;
  }
  return out;
}

// True for an empty text too. The unsigned char parameter matters: isspace is undefined for
// negative values, which UTF-8 bytes can give as plain char.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

}  // namespace


std::string print_page(const std::optional<std::string>& sanitized_html, const core::records::MailDetail& message,
                       const PrintTexts& texts) {
  if (sanitized_html) return "<!doctype html>" + head_meta() + *sanitized_html + std::string(kPrintScript);

  std::string sender = texts.fallback_sender;
  if (message.from) {
    const auto& f = *message.from;
    sender = f.name && !f.name->empty() ? *f.name + " <" + f.addr + ">" : f.addr;
  }
  const std::pair<const std::string&, std::string> rows[] = {
      {texts.from_label, sender},
      {texts.to_label, joined(address_list(message.to))},
      {texts.cc_label, joined(address_list(message.cc))},
      {texts.date_label, texts.date_text},
  };
  const std::string subject =
      escape_html(message.subject && !message.subject->empty() ? *message.subject : texts.no_subject);
  std::string page = "<!doctype html><html><head>" + head_meta() + "<title>" + subject +
                     "</title><style>body{font:14px/1.5 system-ui,sans-serif;margin:24px;color:#000}h1{font-size:"
                     "20px;margin:0 0 12px}table{border-collapse:collapse;margin-bottom:16px}th{text-align:left;"
                     "padding:0 12px 0 0;font-weight:600;vertical-align:top}pre{white-space:pre-wrap;word-wrap:"
                     "break-word;font:inherit}</style></head><body><h1>" +
                     subject + "</h1><table>";
  for (const auto& [label, value] : rows) {
    // A message without Cc gives an empty join, so its row is left out, label included.
    if (blank(value)) continue;
    page += "<tr><th>" + escape_html(label) + "</th><td>" + escape_html(value) + "</td></tr>";
  }
  page += "</table><pre>" + escape_html(message.bodyText.value_or("")) + "</pre>";
  page += kPrintScript;
  page += "</body></html>";
  return page;
}

}  // namespace kelv::app::actions
