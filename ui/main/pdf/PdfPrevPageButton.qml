// The PDF toolbar's previous-page button: asks for the page before the
// current one, unchecked (the logic keeps the jump within the document).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

SquareIconButton {
    objectName: "pdf_previous_page"
    size: 32
    icon: "arrow_up"
    icon_color: K.Palette.colors.text_secondary
    accessible_label: "\u2039"
    onClicked: K.PdfViewer.pdf_go_to_page(K.PdfViewer.pdf_current_page - 1)
}
