/*
 * Splits an optional text into the reader's presence flag and excerpt.
 */
#include "app/ui/globals/reader_banner.h"

#include "app/ui/globals.h"

namespace kelv::app::ui {

void set_optional_banner_text(Reader& reader, const std::optional<QString>& text) {
  // A present but empty text still sets the flag.
  reader.set_has_reply_draft(text.has_value());
  reader.set_reply_draft_excerpt(text.value_or(QString()));
}

}  // namespace kelv::app::ui
