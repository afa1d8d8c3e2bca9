// The pages of the shown PDF: white cards stacked with a gap, as wide as
// the fit width times the zoom, each showing its picture once rendered;
// after the last card, when the document was cut, the note on the limit.
// The scroll position is the viewer's `pdf_scroll_y` (0 at the top,
// negative further down); every change of it is reported once, after the
// change, through `pdf_scrolled`. Scroll bars show along the right and the
// bottom edge while the pages do not fit that way.
import QtQuick
import Kelvaran.Globals as K

Flickable {
    id: root
    objectName: "pdf_page_stack"
    readonly property int lang: K.Language.language
    readonly property real fit_width: Math.max(K.PdfViewer.pdf_view_width - 32 - 14, 100)
    readonly property real card_width: fit_width * K.PdfViewer.pdf_zoom
    readonly property real gap: K.PdfViewer.pdf_page_gap
    // The last scroll position reported.
    property real last_seen: 0

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    contentWidth: Math.max(card_width + 32, width)
    contentHeight: column.implicitHeight

    function check_scroll() {
        if (contentY === last_seen)
            return
        last_seen = contentY
        K.PdfViewer.pdf_scrolled()
    }
    onContentYChanged: {
        if (K.PdfViewer.pdf_scroll_y !== -contentY)
            K.PdfViewer.pdf_scroll_y = -contentY
        Qt.callLater(root.check_scroll)
    }
    Connections {
        target: K.PdfViewer
        function onPdf_scroll_yChanged() {
            if (root.contentY !== -K.PdfViewer.pdf_scroll_y)
                root.contentY = -K.PdfViewer.pdf_scroll_y
        }
    }
    Component.onCompleted: {
        contentY = -K.PdfViewer.pdf_scroll_y
        last_seen = contentY
    }

    Column {
        id: column
        x: 16
        topPadding: root.gap
        bottomPadding: root.gap
        spacing: root.gap
        Repeater {
            model: K.PdfViewer.pdf_pages
            delegate: Item {
                id: card
                required property var row
                required property int index
                width: root.card_width
                height: root.card_width * row.ratio
                // The shadow item draws its rectangle 2 × blur inside its
                // bounds: as large as the card it would lie under it unseen.
                K.Shadow {
                    x: -2 * blur
                    y: -2 * blur
                    width: card.width + 4 * blur
                    height: card.height + 4 * blur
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
                                                                            K.PdfViewer.pdf_page_total, root.lang)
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
                            text: K.SharedTexts.pdf_page_cut_text(root.lang)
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
        }
        Text {
            objectName: "pdf_limit_note"
            visible: K.PdfViewer.pdf_many_pages
            width: Math.max(0, root.contentWidth - 32)
            text: K.SharedTexts.attachment_preview_limit_text("30", String(K.PdfViewer.pdf_page_total), root.lang)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // Children of the view itself, not of its content: they stay in place.
    PdfScrollBar { parent: root; view: root }
    PdfScrollBar { parent: root; view: root; horizontal: true }
}
