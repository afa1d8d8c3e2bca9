// The printable page of the open message, opened outside the program: the
// message's sanitised HTML, or its plain text with its header rows, and
// the one script that starts the print dialog once the page has loaded.
// The page's policy runs that script by its hash and nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records/message.h"

namespace kelv::app::actions {

inline constexpr std::string_view kPrintFileName = "impression.html";
inline constexpr std::string_view kPrintScript =
    "<script>window.addEventListener('load',function(){window.print()})</script>";
// The SHA-256 of the script's text (between the tags), in base64.
inline constexpr std::string_view kPrintScriptHash = "2LbPA3EpYK3cKk5yOaJ22LSnLyW+0Aw2cxNv6q05Weo=";

// The labels of the plain page, in the user's language.
struct PrintTexts {
  std::string from_label;
  std::string to_label;
  std::string cc_label;
  std::string date_label;
  std::string no_subject;
  // The sender row without a sender.
  std::string fallback_sender;
  // The message's date, written out.
  std::string date_text;
};

// With `sanitized_html` the HTML form, else the plain form from the
// message's text.
std::string print_page(const std::optional<std::string>& sanitized_html, const core::records::MailDetail& message,
                       const PrintTexts& texts);

}  // namespace kelv::app::actions
