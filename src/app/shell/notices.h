// Notices the window shows, built from a text or from a core failure.
#pragma once

#include <QString>

#include <cstdint>

#include "app/ui/records.h"
#include "base/error.h"

namespace kelv::app::shell {

// The text as it is, no detail, and the kind.
ui::Notice make_notice(std::uint8_t kind, QString text);
// A failure: its cause (worded by the window in its language) as the text,
// the error's whole text as the detail, for the details and the log.
ui::Notice notice_from_error(std::uint8_t kind, const core::CoreError& error);

}  // namespace kelv::app::shell
