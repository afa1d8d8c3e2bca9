// The sender's signature block of a loaded message, as text: from its HTML
// body when that is not blank, else from its plain text; in either case the
// block of the writer's own part, not one inside a quote or a forwarded
// message. Read on a thread of its own, so that a long body never holds up
// the window.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/records/message.h"

namespace kelv::app::reader {

std::optional<std::string> extract_signature_block(const core::records::MailDetail& message);

// Starts the thread "signature" (64 MiB of stack, as the mail view's
// threads) that reads the block of `message` and hands it to `done`, on that
// thread. Only the subject and the bodies of `message` are read. False when the thread could not be started; `done` is then never
// called.
bool start_signature_thread(core::records::MailDetail message,
                            std::function<void(std::optional<std::string>)> done);

}  // namespace kelv::app::reader
