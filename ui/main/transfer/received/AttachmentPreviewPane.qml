// The preview of one received file: a line with its name and size, then
// the one preview its kind asks for (a notice, the picture, the document's
// pages, the text), never taller than `max_preview_height`.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    objectName: "attachment_preview_pane"
    property var preview: ({})
    property real pane_width: 400
    property real max_preview_height: 300
    // Which preview shows; the record decides it (a file too large to load
    // comes as kind 0 with too_large set).
    readonly property int kind: !preview || preview.preview_kind === undefined ? 0 : preview.preview_kind
    readonly property var pages: preview && preview.pages ? preview.pages : []
    readonly property int page_count: preview && preview.page_count ? preview.page_count : 0
    readonly property string error: preview && preview.error ? preview.error : ""
    // The width of the document card's column of pages.
    readonly property real preview_inner_width: pane_width - 16

    width: pane_width
    spacing: 6

    Row {
        width: root.pane_width
        spacing: 6
        // A long name is cut at its end 90 px before the pane's edge, which
        // leaves the size beside it its room; a size text wider than that
        // room cuts the name further rather than pass the pane's edge.
        Text {
            objectName: "preview_name"
            width: Math.max(0, Math.min(implicitWidth, root.pane_width - 90,
                                        root.pane_width - 6 - size_line.implicitWidth))
            text: root.preview.name || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            font.weight: Font.DemiBold
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: size_line
            objectName: "preview_size"
            text: "· " + SharedTexts.size_with_unit(root.preview.size_text || "", root.preview.size_unit || 0, Language.language)
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // The framed box behind the notices, the picture, the text and the pages.
    component PreviewFrameBox: Rectangle {
        radius: 4
        color: Palette.colors.subtle_background
        border.width: 1
        border.color: Palette.colors.border_subtle
    }
    component Notice: PreviewFrameBox {
        property string message: ""
        width: root.pane_width
        height: notice_text.implicitHeight + 32
        Text {
            id: notice_text
            x: 16
            y: 16
            width: Math.max(0, root.pane_width - 32)
            text: parent.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 12
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Loader {
        active: root.kind === 0
        visible: active
        sourceComponent: PreviewTypeNotice {}
    }
    Loader {
        active: root.kind === 4
        visible: active
        sourceComponent: PreviewUnavailableNotice {}
    }
    Loader {
        active: root.kind === 1
        visible: active
        sourceComponent: PreviewImageBox {}
    }
    Loader {
        active: root.kind === 3
        visible: active
        sourceComponent: PreviewTextBox {}
    }
    Loader {
        active: root.kind === 2
        visible: active
        sourceComponent: PreviewCard {}
    }
    component PreviewTypeNotice: Notice {
        objectName: "preview_type_notice"
        // A file passed over for its size is of a type that could show:
        // the notice says why it does not.
        message: ReceivedTexts.no_type_preview_text(Language.language)
                 + (root.preview.too_large === true ? ReceivedTexts.too_large_piece(Language.language) : "")
    }
    component PreviewUnavailableNotice: Notice {
        objectName: "preview_unavailable_notice"
        // A picture that could not be drawn in time says so.
        message: root.error !== "" ? SharedTexts.preview_failed_text(root.error, Language.language)
                                   : SharedTexts.no_preview_text(Language.language)
    }
    component PreviewImageBox: PreviewFrameBox {
        objectName: "preview_image_box"
        readonly property real natural_w: Math.max(root.preview.image_width || 0, 1)
        readonly property real natural_h: root.preview.image_height || 0
        width: root.pane_width
        height: Math.min(root.max_preview_height, root.pane_width * natural_h / natural_w + 16)
        Image {
            objectName: "preview_image"
            x: 8
            y: 8
            width: Math.max(0, parent.width - 16)
            height: Math.max(0, parent.height - 16)
            fillMode: Image.PreserveAspectFit
            source: root.preview.image || ""
            asynchronous: false
            Accessible.role: Accessible.Graphic
            Accessible.name: root.preview.name || ""
        }
    }
    component PreviewTextBox: PreviewFrameBox {
        objectName: "preview_text_box"
        width: root.pane_width
        height: Math.min(root.max_preview_height, mono.implicitHeight + 24)
        clip: true
        Flickable {
            id: text_view
            objectName: "preview_text_view"
            anchors.fill: parent
            anchors.margins: 1
            // Cut at the inside of the border: what scrolls out never
            // paints over the border line.
            clip: true
            contentWidth: width
            contentHeight: mono.implicitHeight + 24
            boundsBehavior: Flickable.StopAtBounds
            Text {
                id: mono
                objectName: "preview_text"
                x: 11
                y: 11
                width: Math.max(0, root.pane_width - 24)
                text: root.preview.text || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.family: "DejaVu Sans Mono"
                font.pixelSize: 12
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        ReceivedScrollBar { view: text_view }
    }
    component PreviewCard: PreviewFrameBox {
        objectName: "preview_page_card"
        width: root.pane_width
        height: root.max_preview_height
        clip: true
        Flickable {
            id: page_view
            objectName: "preview_page_view"
            anchors.fill: parent
            anchors.margins: 1
            // Cut at the inside of the border: what scrolls out never
            // paints over the border line.
            clip: true
            contentWidth: width
            contentHeight: page_column.implicitHeight + 16
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: page_column
                x: 7
                y: 7
                width: root.preview_inner_width
                spacing: 8
                Loader {
                    active: root.error !== ""
                    visible: active
                    sourceComponent: PreviewFailureNotice {}
                }
                Repeater {
                    model: root.pages
                    delegate: PreviewPageImage {}
                }
                Loader {
                    active: root.pages.length === 0 && root.error === ""
                    visible: active
                    sourceComponent: PreviewRenderingRow {}
                }
                Loader {
                    active: root.page_count > 30
                    visible: active
                    sourceComponent: PreviewLimitNotice {}
                }
            }
        }
        ReceivedScrollBar { view: page_view }
    }
    // One drawn page, as wide as the column; a page that took too long to
    // draw says so on itself.
    component PreviewPageImage: Image {
        required property var modelData
        objectName: "preview_page_image"
        width: root.preview_inner_width
        height: root.preview_inner_width * (modelData.height || 0) / Math.max(modelData.width || 0, 1)
        source: modelData.source
        fillMode: Image.Stretch
        Accessible.ignored: true
        Rectangle {
            objectName: "preview_page_cut_note"
            visible: modelData.cut === true
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.margins: 8
            height: cut_text.implicitHeight + 12
            radius: 4
            color: Palette.colors.warning_notice_background
            border.color: Palette.colors.warning_notice_border
            Text {
                id: cut_text
                objectName: "preview_page_cut_text"
                anchors.fill: parent
                anchors.margins: 6
                text: SharedTexts.pdf_page_cut_text(Language.language)
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 12
                color: Palette.colors.warning_notice_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    // Why the document's pages could not be drawn.
    component PreviewFailureNotice: PreviewLine {
        objectName: "preview_failure_notice"
        text: SharedTexts.preview_failed_text(root.error, Language.language)
    }
    // Only the first pages are drawn.
    component PreviewLimitNotice: PreviewLine {
        objectName: "preview_limit_notice"
        text: SharedTexts.attachment_preview_limit_text("30", String(root.page_count), Language.language)
    }
    component PreviewRenderingRow: Item {
        objectName: "preview_rendering_row"
        width: root.preview_inner_width
        height: rendering_text.implicitHeight + 24
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            spacing: 8
            Icon {
                source: "spinner"
                size: 13
                tint: Palette.colors.text_muted
                Accessible.ignored: true
            }
            Text {
                id: rendering_text
                text: SharedTexts.rendering_pages_text(Language.language)
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    component PreviewLine: Text {
        width: root.preview_inner_width
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: 12
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
