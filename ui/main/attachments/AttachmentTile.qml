// One file attached to a message: paperclip, name, kind and size, then
// preview (PDF only), open and save. The buttons rest while the file is
// busy; the save button then shows the spinner arc.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property var item
    // The row's position in the list, the attachment index the reader's
    // callbacks take; the list's repeater sets it.
    required property int index
    property int message_index: 0
    readonly property int lang: K.Language.language
    readonly property bool busy: item ? item.busy : false

    // What the content row needs, name whole; the list gives the width.
    implicitWidth: content.implicitWidth
    implicitHeight: 37
    height: 37

    RowLayout {
        id: content
        width: root.width
        height: 36
        spacing: 10

        Icon {
            Layout.alignment: Qt.AlignVCenter
            source: "paperclip"
            size: 14
            tint: K.Palette.colors.text_secondary
        }
        Text {
            objectName: "attachment_name"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            text: root.item ? root.item.name : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 13
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "attachment_caption"
            Layout.preferredHeight: 36
            text: root.item ? K.AttachmentLabels.attachment_caption(root.item.kind, root.item.size_text, root.item.size_unit, root.lang) : ""
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            active: root.item ? root.item.previewable : false
            visible: active
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            Layout.alignment: Qt.AlignTop
            sourceComponent: AttachmentActionButton {
                objectName: "attachment_preview"
                icon: "eye"
                label: K.SharedTexts.preview_action_label(root.lang)
                enabled: !root.busy
                onClicked: K.Reader.preview_attachment(root.message_index, root.index)
            }
        }
        AttachmentActionButton {
            objectName: "attachment_open"
            Layout.alignment: Qt.AlignTop
            icon: "external_link"
            label: K.SharedTexts.attachment_open_label(root.lang)
            enabled: !root.busy
            onClicked: K.Reader.open_attachment(root.message_index, root.index)
        }
        AttachmentActionButton {
            objectName: "attachment_save"
            Layout.alignment: Qt.AlignTop
            icon: root.busy ? "spinner" : "download"
            label: K.SharedTexts.save_attachment_label(root.item ? root.item.name : "", root.lang)
            enabled: !root.busy
            onClicked: K.Reader.save_attachment(root.message_index, root.index)
        }
    }
    Rectangle {
        y: 36
        width: root.width
        height: 1
        color: K.Palette.colors.border_subtle
    }
}
