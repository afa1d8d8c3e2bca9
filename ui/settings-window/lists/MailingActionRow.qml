// The buttons under a mailing that runs or waits: Pause while it runs,
// Resume while it waits, and Cancel; each hands the mailing's id to its
// callback and changes nothing itself, the buttons following the status.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

RowLayout {
    id: root
    property int row_index: 0
    property string mailing_id: ""
    property int status: 0
    spacing: 8
    // Every button keeps its own width but never less than 40 px, and 32 px
    // of height, however narrow the row.
    Loader {
        active: root.status === 0
        visible: active
        Layout.minimumWidth: 40
        Layout.minimumHeight: 32
        Layout.maximumHeight: 32
        sourceComponent: Component {
            SettingsButton {
                objectName: "mailing_pause_" + root.row_index
                text: ListsTexts.pause(Language.language)
                onClicked: ListsGlobal.pause_mailing(root.mailing_id)
            }
        }
    }
    Loader {
        active: root.status === 1
        visible: active
        Layout.minimumWidth: 40
        Layout.minimumHeight: 32
        Layout.maximumHeight: 32
        sourceComponent: Component {
            SettingsButton {
                objectName: "mailing_resume_" + root.row_index
                text: ListsTexts.resume(Language.language)
                onClicked: ListsGlobal.resume_mailing(root.mailing_id)
            }
        }
    }
    SettingsButton {
        objectName: "mailing_cancel_" + root.row_index
        Layout.minimumWidth: 40
        Layout.minimumHeight: 32
        Layout.maximumHeight: 32
        danger: true
        text: SettingsStrings.newsletters_cancel(Language.language)
        onClicked: ListsGlobal.cancel_mailing(root.mailing_id)
    }
    Item { Layout.fillWidth: true }
}
