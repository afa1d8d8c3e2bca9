// The reader's optional banner, the offer to resume the reply saved for the
// open message: `has_reply_draft` tells whether a text is present and
// `reply_draft_excerpt` holds it (empty when absent).
#pragma once

#include <optional>

#include <QString>

namespace kelv::app::ui {

class Reader;

void set_optional_banner_text(Reader& reader, const std::optional<QString>& text);

}  // namespace kelv::app::ui
