// The reader's optional banner (the draft notice above a message): a flag
// telling whether a text is present, and the text.
#pragma once

#include <optional>

#include <QString>

namespace kelv::app::ui {

class Reader;

void set_optional_banner_text(Reader& reader, const std::optional<QString>& text);

}  // namespace kelv::app::ui
