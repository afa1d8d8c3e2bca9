// One contact server: its label and its status line (the user name, then
// why it failed or how many addresses it read and when), and the bin that
// asks first, in the row, before it is removed.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    required property int index
    required property var row
    property Item page: null
    readonly property bool confirming: page !== null && row && page.pending_removal === row.id

    objectName: "contact_server_row_" + index
    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: (index > 0 ? 1 : 0) + line.height

    Rectangle {
        width: root.width
        height: root.index > 0 ? 1 : 0
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: root.index > 0 ? 1 : 0
        width: root.width
        height: Math.max(52, text_block.implicitHeight + 16, 48)
        SettingRow {
            id: text_block
            objectName: "contact_server_text"
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - trailing.width)
            height: line.height - 16
            title: root.row ? root.row.label : ""
            description: root.confirming ? GeneralSettingsTexts.remove_server_question(Language.language)
                         : root.row ? root.row.detail : ""
        }
        // The bin, made only while the row is not asking; the question's
        // Cancel and Remove, made only while it is.
        Row {
            id: trailing
            x: root.width - 16 - width
            y: 8
            spacing: 6
            Loader {
                active: !root.confirming
                visible: active
                sourceComponent: SquareIconButton {
                    objectName: "contact_server_remove"
                    size: 32
                    icon_size: 16
                    faded_when_disabled: true
                    icon: "trash"
                    icon_color: Palette.colors.danger
                    // No removal starts while a server is being added or read.
                    enabled: !SettingsState.contacts_busy
                    label: GeneralSettingsTexts.remove_server(Language.language).arg(root.row ? root.row.label : "")
                    onClicked: root.page.pending_removal = root.row.id
                }
            }
            Loader {
                active: root.confirming
                visible: active
                sourceComponent: Row {
                    spacing: 6
                    SettingsButton {
                        objectName: "contact_server_cancel"
                        width: Math.max(40, implicitWidth)
                        text: GeneralSettingsTexts.storage_cancel(Language.language)
                        onClicked: root.page.pending_removal = ""
                    }
                    SettingsButton {
                        objectName: "contact_server_confirm"
                        width: Math.max(40, implicitWidth)
                        danger: true
                        text: GeneralSettingsTexts.remove_confirm(Language.language)
                        onClicked: {
                            const id = root.row.id
                            root.page.pending_removal = ""
                            SettingsState.remove_contact_server(id)
                        }
                    }
                }
            }
        }
    }
}
