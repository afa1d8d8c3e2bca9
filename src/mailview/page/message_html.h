// The HTML of a message made ready for the reader: inline images resolved,
// active content removed, and remote content blocked, with the unblocked
// form kept for the reader's remote-content choice.
#pragma once
#include <optional>
#include <string>

#include "core/records/message.h"

namespace kelv::mailview::page {

struct PreparedHtml {
  std::string html;
  std::string html_unblocked;
  bool remote_blocked = false;
};

// Nothing when the message has no HTML body or only white space in it.
std::optional<PreparedHtml> sanitize_message_html(const core::records::MailDetail& detail);

}  // namespace kelv::mailview::page
