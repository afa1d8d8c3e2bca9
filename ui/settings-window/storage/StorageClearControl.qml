// The clear control of one cache row: at rest one button with a bin; once
// pressed, Cancel and the confirming button in its place. The page's
// `confirm_row` says which row is confirming; at most one is. Each state's
// element is built when the row enters it and dropped when it leaves.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property int kind: 0
    property string label: ""
    // The page that holds `clear_confirm_row`.
    property Item page: null
    readonly property bool confirming: page !== null && page.clear_confirm_row === kind

    implicitWidth: confirming ? (pair_slot.item ? pair_slot.item.implicitWidth : 0)
                              : (single_slot.item ? single_slot.item.implicitWidth : 0)
    implicitHeight: 32

    Loader {
        id: single_slot
        objectName: "storage_clear_slot_" + root.kind
        active: !root.confirming
        anchors.right: parent.right
        sourceComponent: SettingsButton {
            objectName: "storage_clear_" + root.kind
            width: Math.max(40, implicitWidth)
            text: root.label
            icon: "trash"
            enabled: !SettingsState.storage_busy
            onClicked: root.page.clear_confirm_row = root.kind
        }
    }
    Loader {
        id: pair_slot
        objectName: "storage_confirm_slot_" + root.kind
        active: root.confirming
        anchors.right: parent.right
        // The question holds the keyboard while it is asked; Escape
        // withdraws it as Cancel does.
        sourceComponent: ModalScope {
            implicitWidth: pair.implicitWidth
            implicitHeight: pair.implicitHeight
            Accessible.role: Accessible.Dialog
            Accessible.name: root.label
            onEscape_pressed: root.page.clear_confirm_row = -1
            Row {
                id: pair
                spacing: 6
                SettingsButton {
                    objectName: "storage_cancel_" + root.kind
                    width: Math.max(40, implicitWidth)
                    text: GeneralSettingsTexts.storage_cancel(Language.language)
                    onClicked: root.page.clear_confirm_row = -1
                }
                // The clearing itself, in the destructive look of the settings
                // window's confirmations.
                SettingsButton {
                    objectName: "storage_confirm_" + root.kind
                    width: Math.max(40, implicitWidth)
                    danger: true
                    text: root.label
                    onClicked: {
                        root.page.clear_confirm_row = -1
                        SettingsState.clear_cache(root.kind)
                    }
                }
            }
        }
    }
}
