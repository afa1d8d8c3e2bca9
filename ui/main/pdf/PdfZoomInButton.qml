// The PDF toolbar's zoom-in button: asks for the next larger zoom step.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

SquareIconButton {
    objectName: "pdf_zoom_in"
    size: 32
    icon: "plus"
    accessible_label: "+"
    onClicked: K.PdfViewer.pdf_zoom_in()
}
