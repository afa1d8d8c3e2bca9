// The PDF toolbar's save button: asks the logic to save the shown file.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

SquareIconButton {
    objectName: "pdf_save"
    size: 32
    icon: "download"
    accessible_label: K.SharedTexts.pdf_save_label(K.Language.language)
    onClicked: K.PdfViewer.save_pdf_clicked()
}
