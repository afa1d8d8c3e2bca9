// One page of the shown PDF: a white card with a soft shadow, as wide as
// the stack asks and as high as the page's proportions make it, showing the
// page's picture once it is rendered, with a notice on it when that picture
// was cut short. Read out as the file name and the page number.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: card
    required property var row
    required property int index
    // Given by the stack: its fit width times the zoom.
    property real card_width: 0
    width: card_width
    height: card_width * row.ratio
    K.Shadow {
        width: card.width
        height: card.height
        radius: 2
        blur: 6
        color: K.Palette.colors.pdf_page_shadow
    }
    Rectangle {
        objectName: "pdf_page_card"
        anchors.fill: parent
        radius: 2
        color: K.Palette.colors.pdf_page
        Accessible.role: Accessible.Graphic
        Accessible.name: K.SharedTexts.pdf_page_accessible_text(K.PdfViewer.pdf_title, card.index + 1,
                                                                K.PdfViewer.pdf_page_total, K.Language.language)
        Image {
            anchors.fill: parent
            visible: card.row.rendered
            source: card.row.source
            cache: false
            smooth: true
        }
        // A page that took too long to draw says so on itself.
        Rectangle {
            objectName: "pdf_page_cut_note"
            visible: card.row.rendered && card.row.cut
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 8
            height: cut_text.implicitHeight + 12
            radius: 4
            color: K.Palette.colors.warning_notice_background
            border.color: K.Palette.colors.warning_notice_border
            Text {
                id: cut_text
                objectName: "pdf_page_cut_text"
                anchors.fill: parent
                anchors.margins: 6
                text: K.SharedTexts.pdf_page_cut_text(K.Language.language)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: K.Palette.colors.warning_notice_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
