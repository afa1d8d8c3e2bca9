// Under the last page card of a PDF cut to its first 30 pages: one line
// saying so, with the page count of the whole file.
import QtQuick
import Kelvaran.Globals as K

Text {
    objectName: "pdf_limit_note"
    text: K.SharedTexts.attachment_preview_limit_text("30", String(K.PdfViewer.pdf_page_total), K.Language.language)
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    font.pixelSize: 12
    color: K.Palette.colors.text_muted
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
