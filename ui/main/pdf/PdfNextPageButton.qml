// The PDF toolbar's next-page button: asks for the page after the current
// one, unchecked (the logic keeps the jump within the document).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

SquareIconButton {
    objectName: "pdf_next_page"
    size: 32
    icon: "arrow_down"
    accessible_label: "\u203a"
    // Kept within the int range: past it the page would wrap to a negative one.
    onClicked: K.PdfViewer.pdf_go_to_page(Math.min(K.PdfViewer.pdf_current_page + 1, 2147483647))
}
