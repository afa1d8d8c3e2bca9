// The PDF toolbar's zoom-out button: asks for the next smaller zoom step.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

SquareIconButton {
    objectName: "pdf_zoom_out"
    size: 32
    icon: "minus"
    accessible_label: "\u2212"
    onClicked: K.PdfViewer.pdf_zoom_out()
}
