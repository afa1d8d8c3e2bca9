/*
 * Chooses which body of a message to search for the signature block, and can run that search on a
 * worker thread. The subject is classified first, since a forward is searched differently from
 * other messages.
 */
#include "app/reader/signature_block.h"

#include <utility>

#include "app/reader/body_choice.h"
#include "base/text/unicode.h"
#include "mailview/page/marking.h"
#include "mailview/quotes/quote_text.h"
#include "shim/stack_thread.h"

namespace kelv::app::reader {

namespace {

constexpr std::size_t kStackBytes = 64 * 1024 * 1024;

bool blank(std::string_view text) { return base::text::trim_unicode_space(text).empty(); }

}  // namespace

std::optional<std::string> extract_signature_block(const core::records::MailDetail& message) {
  const auto kind = subject_kind_of(message.subject);
  // A whitespace-only HTML body counts as absent. Once a non-blank one is chosen its result is
  // final: finding no block there does not lead to the plain text.
  if (message.bodyHtml && !blank(*message.bodyHtml))
    return mailview::page::extract_signature_text(*message.bodyHtml,
                                                  kind == mailview::quotes::SubjectKind::Forward ? 1 : 0);
  if (message.bodyText) return mailview::quotes::extract_signature(*message.bodyText, kind);
  return std::nullopt;
}

bool start_signature_thread(core::records::MailDetail message, std::function<void(std::optional<std::string>)> done) {
  return shim::spawn_worker_thread("signature", kStackBytes,
                                   [message = std::move(message), done = std::move(done)] {
                                     done(extract_signature_block(message));
                                   });
}

}  // namespace kelv::app::reader
