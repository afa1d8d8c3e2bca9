// The PDF toolbar's previous-page button: asks for the page before the
// current one, unchecked (the logic keeps the jump within the document).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

SquareIconButton {
    objectName: "pdf_previous_page"
    size: 32
    icon: "arrow_up"
    accessible_label: "\u2039"
    // Kept within the int range: past it the page would wrap to a positive one.
    onClicked: K.PdfViewer.pdf_go_to_page(Math.max(K.PdfViewer.pdf_current_page - 1, -2147483648))
}
