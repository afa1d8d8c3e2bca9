// The action bar under the received-file view: Close on the left, Preview
// (until the previews exist) and Save on the right. Preview is offered
// only for content that arrived intact under a valid signature, Save only
// for content that arrived intact.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "received_file_footer"
    height: 57

    Rectangle {
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    PushButton {
        objectName: "received_close_action"
        x: 20
        y: 12
        height: 32
        width: implicitWidth
        kind: PushButton.Plain
        caption_announced: true
        label: SharedTexts.dialog_close_label(Language.language)
        onClicked: Transfer.close_received_view()
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 20
        y: 12
        spacing: 8
        Loader {
            active: !Transfer.receive_files_listed
            visible: active
            sourceComponent: PushButton {
                objectName: "received_preview_action"
                height: 32
                width: implicitWidth
                kind: PushButton.Neutral
                caption_announced: true
                enabled: !Transfer.receive_listing && Transfer.receive_previewable
                icon: Transfer.receive_listing ? "spinner" : "eye"
                label: SharedTexts.preview_action_label(Language.language)
                onClicked: Transfer.show_previews()
            }
        }
        PushButton {
            objectName: "received_save_action"
            height: 32
            width: implicitWidth
            kind: Transfer.receive_risky ? PushButton.Neutral : PushButton.Primary
            caption_announced: true
            enabled: !Transfer.receive_saving && Transfer.receive_intact
            icon: Transfer.receive_saving ? "spinner" : "folder_open"
            label: Transfer.receive_risky ? ReceivedTexts.save_anyway_label(Language.language)
                                          : ReceivedTexts.save_label(Language.language)
            onClicked: Transfer.save_received_file()
        }
    }
}
