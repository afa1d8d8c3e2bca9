// What the PDF viewer's content area says while a document opens: one
// line, centred across the area and in its middle.
import QtQuick
import Kelvaran.Globals as K

Text {
    objectName: "pdf_loading"
    text: K.SharedTexts.rendering_pages_text(K.Language.language)
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 14
    color: K.Palette.colors.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
