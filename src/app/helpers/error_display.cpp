/*
 * Narrows a view over the error's text step by step: server words or prefixes first, then first
 * line, white space and length. Only the result is copied out, so the full text must outlive the
 * view.
 */
#include "app/helpers/error_display.h"

#include <array>
#include <string_view>

#include "app/helpers/file_names.h"
#include "app/helpers/trim.h"

namespace kelv::app::helpers {
namespace {

constexpr std::string_view kInfoMarker = "info: Some(\"";
constexpr std::array<std::string_view, 6> kPrefixes = {"IMAP: ",  "SMTP: ",         "POP3: ",
                                                       "login: ", "no response: ", "bad response: "};
constexpr std::size_t kMaxChars = 120;

}  // namespace

std::string error_display_text(const core::CoreError& error) {
  const std::string full = error.text();
  std::string_view s = full;
  if (auto at = s.find(kInfoMarker); at != std::string_view::npos) {
    s = s.substr(at + kInfoMarker.size());
    // An error ending in info: Some("Mailbox full") gives Mailbox full; with anything after the
    // closing parenthesis, the tail stays.
    if (s.size() >= 2 && s.ends_with("\")")) s.remove_suffix(2);
  } else {
    // In this order, each at most once: a prefix whose turn has passed stays.
    for (auto p : kPrefixes) {
      // "IMAP: login: x" becomes "x", but "login: IMAP: x" only "IMAP: x".
      if (s.starts_with(p)) s.remove_prefix(p.size());
    }
  }
  if (auto lf = s.find('\n'); lf != std::string_view::npos) {
    s = s.substr(0, lf);
    if (s.ends_with('\r')) s.remove_suffix(1);
  }
  s = trim_whitespace(s);
  std::string_view head = first_chars(s, kMaxChars);
  if (head.size() == s.size()) return std::string(s);
  return std::string(head) + "\u2026";
}

}  // namespace kelv::app::helpers
