#include "mailview/page/message_html.h"

#include "base/text/unicode.h"
#include "mailview/page/sanitize.h"

namespace kelv::mailview::page {

std::optional<PreparedHtml> sanitize_message_html(const core::records::MailDetail& detail) {
  if (!detail.bodyHtml || base::text::trim_unicode_space(*detail.bodyHtml).empty()) return std::nullopt;
  PreparedHtml out;
  out.html_unblocked = strip_active_content(inline_cid_references(*detail.bodyHtml, detail.attachments));
  auto [blocked_html, blocked] = block_remote_resources(out.html_unblocked);
  out.html = std::move(blocked_html);
  out.remote_blocked = blocked;
  return out;
}

}  // namespace kelv::mailview::page
