// The in-program viewer of a PDF attachment, over the whole reader: a
// toolbar (file, name, page and zoom controls once there are pages, save,
// close), a rule, and the content area with the loading text, the error,
// the password prompt or the pages. It reports its visible size so that the
// logic renders the pages that show. It holds the keyboard while it is
// open: Escape closes the viewer alone (the message under it stays open),
// Tab goes round its controls, and the keyboard goes back where it was.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

ModalScope {
    id: root
    objectName: "pdf_viewer"
    Accessible.role: Accessible.Dialog
    Accessible.name: K.PdfViewer.pdf_title
    onEscape_pressed: K.PdfViewer.pdf_close()
    readonly property int lang: K.Language.language
    readonly property bool has_pages: K.PdfViewer.pdf_page_total > 0
    // The typed password, kept while the prompt comes and goes during one
    // viewing, and forgotten once the pages show.
    property string password_text: ""
    readonly property real content_height: Math.max(0, height - 53)

    // The page area's size, written again with each change of either.
    function report_width() { if (K.PdfViewer.pdf_view_width !== page_area.width) K.PdfViewer.pdf_view_width = page_area.width }
    function report_height() { if (K.PdfViewer.pdf_view_height !== page_area.height) K.PdfViewer.pdf_view_height = page_area.height }
    Component.onCompleted: {
        report_width()
        report_height()
    }
    Connections {
        target: K.PdfViewer
        function onPdf_page_totalChanged() {
            if (K.PdfViewer.pdf_page_total > 0)
                root.password_text = ""
        }
    }

    Rectangle {
        anchors.fill: parent
        color: K.Palette.colors.window_background
        // Nothing under the viewer takes a press or a wheel turn.
        MouseArea {
            anchors.fill: parent
            onWheel: (wheel) => wheel.accepted = true
        }
    }
    Rectangle {
        id: toolbar
        width: root.width
        height: 52
        color: K.Palette.colors.surface
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 10
            spacing: 4
            Icon {
                source: "file_text_folded"
                size: 16
                tint: K.Palette.colors.text_secondary
                Layout.alignment: Qt.AlignVCenter
            }
            Text {
                objectName: "pdf_title"
                Layout.fillWidth: true
                Layout.preferredHeight: 52
                text: K.PdfViewer.pdf_title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: K.Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            // The page and zoom controls exist only once the document has
            // pages; each repeater puts its one control in its own place in
            // the row, where its layout sizes apply.
            Repeater { model: root.has_pages ? 1 : 0; delegate: PdfPrevPageButton {} }
            Repeater { model: root.has_pages ? 1 : 0; delegate: PdfPageIndicator {} }
            Repeater { model: root.has_pages ? 1 : 0; delegate: PdfNextPageButton {} }
            Repeater { model: root.has_pages ? 1 : 0; delegate: PdfToolbarSpacer {} }
            Repeater { model: root.has_pages ? 1 : 0; delegate: PdfZoomOutButton {} }
            Repeater { model: root.has_pages ? 1 : 0; delegate: PdfZoomLabel {} }
            Repeater { model: root.has_pages ? 1 : 0; delegate: PdfZoomInButton {} }
            Repeater { model: root.has_pages ? 1 : 0; delegate: PdfSaveButton {} }
            SquareIconButton {
                objectName: "pdf_close"
                size: 32
                icon: "close"
                accessible_label: K.SharedTexts.dialog_close_label(root.lang)
                onClicked: K.PdfViewer.pdf_close()
            }
        }
    }
    Rectangle {
        y: 52
        width: root.width
        height: 1
        color: K.Palette.colors.border_subtle
    }
    // The page area, and in it the clipping frame of what it shows.
    Item {
        id: page_area
        objectName: "pdf_page_area"
        y: 53
        width: root.width
        height: root.content_height
        onWidthChanged: root.report_width()
        onHeightChanged: root.report_height()
        Item {
            objectName: "pdf_page_clip"
            width: parent.width
            height: parent.height
            clip: true

            Loader {
                anchors.fill: parent
                active: K.PdfViewer.pdf_loading
                sourceComponent: PdfLoadingText {}
            }
            Loader {
                anchors.fill: parent
                active: K.PdfViewer.pdf_error_text !== "" && K.PdfViewer.pdf_error_kind === K.PdfPasswordState.None
                sourceComponent: PdfErrorText {}
            }
            Loader {
                anchors.fill: parent
                active: K.PdfViewer.pdf_error_kind > K.PdfPasswordState.None
                sourceComponent: PdfPasswordPrompt {
                    password_text: root.password_text
                    onPassword_edited: (value) => root.password_text = value
                }
            }
            Loader {
                anchors.fill: parent
                active: K.PdfViewer.pdf_page_total >= 1 && K.PdfViewer.pdf_error_kind === K.PdfPasswordState.None
                sourceComponent: PdfPageStack {}
            }
        }
    }
}
