// One sorting rule: its summary with Edit and Delete, or, while its delete
// is asked, the question over the summary with Cancel and Delete.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    required property var model
    required property int index
    property Item page: null
    readonly property string rule_id: model.id
    // The page holds "" while no deletion is asked: a stored rule without an
    // id must not read as the one asked for.
    readonly property bool confirming: page !== null && rule_id !== "" && page.pending_rule_delete_id === rule_id

    objectName: "rule_row_" + index
    implicitHeight: divider.height + content.height
    height: implicitHeight

    Rectangle {
        id: divider
        width: root.width
        height: root.index > 0 ? 1 : 0
        color: Palette.colors.border_subtle
    }
    Item {
        id: content
        y: divider.height
        width: root.width
        height: Math.max(52, setting.implicitHeight + 16)
        SettingRow {
            id: setting
            objectName: "rule_text"
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - actions.width)
            height: content.height - 16
            title: root.confirming ? InboxSettingsTexts.delete_rule_question(Language.language) : root.model.summary
            description: root.confirming ? root.model.summary : ""
        }
        Item {
            id: actions
            x: root.width - 16 - width
            y: 8
            width: root.confirming ? confirm.wanted : 66
            height: content.height - 16
            // Edit and Delete exist only outside the confirmation, which
            // takes their place.
            Loader {
                objectName: "rule_actions_slot"
                active: !root.confirming
                visible: active
                y: (actions.height - 32) / 2
                sourceComponent: Row {
                    objectName: "rule_actions"
                    spacing: 2
                    SquareIconButton {
                        objectName: "rule_edit"
                        size: 32
                        icon_size: 16
                        icon_color: Palette.colors.text_secondary
                        faded_when_disabled: true
                        icon: "pencil"
                        label: InboxSettingsTexts.edit_rule(Language.language)
                        onClicked: SettingsState.edit_rule(root.rule_id)
                    }
                    SquareIconButton {
                        objectName: "rule_delete"
                        size: 32
                        icon_size: 16
                        faded_when_disabled: true
                        icon: "trash"
                        icon_color: Palette.colors.danger
                        label: InboxSettingsTexts.delete_label(Language.language)
                        onClicked: root.page.pending_rule_delete_id = root.rule_id
                    }
                }
            }
            Loader {
                id: confirm
                objectName: "rule_confirm_slot"
                active: root.confirming
                visible: active
                y: (actions.height - 32) / 2
                readonly property real wanted: item ? item.implicitWidth : 0
                sourceComponent: Row {
                    spacing: 6
                    SettingsButton {
                        objectName: "rule_delete_cancel"
                        width: Math.max(40, implicitWidth)
                        text: SettingsStrings.cancel(Language.language)
                        onClicked: root.page.pending_rule_delete_id = ""
                    }
                    SettingsButton {
                        objectName: "rule_delete_confirm"
                        width: Math.max(40, implicitWidth)
                        danger: true
                        text: InboxSettingsTexts.delete_label(Language.language)
                        onClicked: {
                            const id = root.rule_id
                            root.page.pending_rule_delete_id = ""
                            SettingsState.delete_category_rule(id)
                        }
                    }
                }
            }
        }
    }
}
