// The pages of the shown PDF: white cards stacked with a gap, as wide as
// the viewer's page width times the zoom, each showing its picture once
// rendered; after the last card, when the document was cut, the note on the
// limit.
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
    readonly property real card_width: K.PdfViewer.page_width * K.PdfViewer.pdf_zoom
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
            delegate: PdfPageCard { card_width: root.card_width }
        }
        PdfLimitNote {
            visible: K.PdfViewer.pdf_many_pages
            width: Math.max(0, root.contentWidth - 32)
        }
    }
    // Children of the view itself, not of its content: they stay in place.
    PdfScrollBar { parent: root; view: root }
    PdfScrollBar { parent: root; view: root; horizontal: true }
}
