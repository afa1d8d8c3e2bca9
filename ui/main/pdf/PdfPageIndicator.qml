// The current page and the page count of the shown PDF, "3 / 12"; never
// narrower than 56 px.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K

Text {
    objectName: "pdf_page_indicator"
    Layout.minimumWidth: 56
    Layout.preferredWidth: Math.max(56, implicitWidth)
    Layout.preferredHeight: 52
    text: K.PdfViewer.pdf_current_page + " / " + K.PdfViewer.pdf_page_total
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 13
    color: K.Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
