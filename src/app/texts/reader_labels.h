// Labels of the reader: the kind of an attachment and its tile caption, the
// sentence of the security details panel, and where that panel goes.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

// Kinds 1 to 10 (PDF, image, document, spreadsheet, presentation, archive,
// audio, video, text, invitation); any other kind is a plain file.
std::string attachment_kind_label(Lang lang, double kind);
// The kind label, " · ", then the size with its unit.
std::string attachment_caption(Lang lang, double kind, std::string_view size_text, int size_unit);

// Codes 0 to 16; any code above 16 is an unreadable signature.
std::string signature_status_text(Lang lang, int code);
// Empty for a negative code; the partial-signature sentence appended when
// only part of the message is signed.
std::string security_status_sentence(Lang lang, int code, bool partial_signature);

struct PanelGeometry {
  double x, y, width, height;
};
// The security details panel: centred in the reader area with a margin of at
// least 24 and never taller than 512.
PanelGeometry security_panel_geometry(double area_width, double area_height, double preferred_width);

}  // namespace kelv::app::texts
