// Which cause the window tells for a core failure. The causes the core
// gives its errors decide first (refused certificate, refused
// credentials, the mail sessions' outcomes, SMTP reply codes); the socket's
// own words for an unknown host, a refused connection or a time-out next;
// the error's kind last. A `Message` error with none of these is a text
// written for the user and is shown as it is.
#pragma once

#include <optional>
#include <string>

#include "app/texts/failure_texts.h"
#include "base/error.h"

namespace kelv::app::texts {

std::optional<FailureCause> failure_cause(const core::CoreError& error);

// The notice text of a failure: the cause's word (see failure_word), or the
// error's own text when it has no cause.
std::string failure_notice_text(const core::CoreError& error);

// The sentence shown now, in `lang`, or in the interface language.
std::string failure_text(Lang lang, const core::CoreError& error);
std::string failure_text(const core::CoreError& error);

}  // namespace kelv::app::texts
