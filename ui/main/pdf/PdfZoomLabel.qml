// The zoom of the shown PDF as a whole percentage, "125 %"; never narrower
// than 48 px.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K

Text {
    objectName: "pdf_zoom_label"
    Layout.minimumWidth: 48
    Layout.preferredWidth: Math.max(48, implicitWidth)
    Layout.preferredHeight: 52
    text: Math.round(K.PdfViewer.pdf_zoom * 100) + " %"
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    font.pixelSize: 13
    color: K.Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
