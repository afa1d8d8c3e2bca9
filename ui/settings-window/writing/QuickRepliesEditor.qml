// The quick replies offered under a message: each edited in place, moved
// or deleted; a new one added; the defaults restored after a question.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property bool restore_confirming: false
    // The same flag under the name the writing page's views also use.
    property alias confirming_restore: root.restore_confirming
    readonly property int reply_count: SettingsState.quick_replies ? SettingsState.quick_replies.count : 0

    objectName: "quick_replies_editor"

    function add(text) {
        if (text === "") return
        SettingsState.add_quick_reply(text)
        new_reply.text = ""
    }

    SettingsSection { width: root.width; title: SettingsStrings.quick_replies(Language.language) }
    SettingsCard {
        objectName: "quick_replies_card"
        width: root.width
        Loader {
            objectName: "quick_replies_empty"
            active: root.reply_count === 0
            visible: active
            width: parent.width
            // The muted text keeps its own 16 px sides and 12 px above and
            // below it.
            sourceComponent: SettingsMutedText {
                text: InboxSettingsTexts.no_quick_replies(Language.language)
            }
        }
        Repeater {
            model: SettingsState.quick_replies
            delegate: QuickReplyRow {
                width: root.width - 2
                row_count: root.reply_count
            }
        }
        Item {
            objectName: "new_reply_line"
            width: parent.width
            height: 53
            Rectangle {
                width: parent.width
                height: 1
                color: Palette.colors.border_subtle
            }
            Icon {
                x: 16
                y: 1 + (52 - 17) / 2
                source: "plus"
                size: 17
                tint: Palette.colors.accent
            }
            QuickReplyInput {
                id: new_reply
                objectName: "new_reply_input"
                x: 16 + 17 + 10
                y: 1
                width: Math.max(0, parent.width - x - 10 - add_text.implicitWidth - 16)
                height: 52
                accessible_label: InboxSettingsTexts.new_quick_reply(Language.language)
                placeholder: InboxSettingsTexts.new_quick_reply_placeholder(Language.language)
                onAccepted: (text) => root.add(text)
            }
            Text {
                id: add_text
                objectName: "new_reply_add"
                x: parent.width - 16 - implicitWidth
                y: 1
                height: 52
                verticalAlignment: Text.AlignVCenter
                opacity: new_reply.text === "" ? 0.4 : 1.0
                text: SettingsStrings.add_quick_reply(Language.language)
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 14.5, 600)
                color: Palette.colors.accent
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                MouseArea {
                    anchors.fill: parent
                    enabled: new_reply.text !== ""
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.add(new_reply.text)
                }
            }
        }
        Item {
            objectName: "restore_line"
            width: parent.width
            height: 1 + Math.max(52, restore_setting.implicitHeight + 16)
            Rectangle {
                width: parent.width
                height: 1
                color: Palette.colors.border_subtle
            }
            SettingRow {
                id: restore_setting
                objectName: "restore_setting"
                x: 16
                y: 1 + 8
                width: Math.max(0, parent.width - 32 - 12 - restore_actions.width)
                height: parent.height - 1 - 16
                title: SettingsStrings.restore_default_replies(Language.language)
                description: root.restore_confirming ? InboxSettingsTexts.restore_confirm_description(Language.language) : ""
            }
            // Either the restore button or, while it is asked, the question's
            // two buttons: the one that is not shown does not exist.
            Row {
                id: restore_actions
                x: parent.width - 16 - width
                y: 1 + 8
                spacing: 6
                Loader {
                    objectName: "restore_button_slot"
                    active: !root.restore_confirming
                    visible: active
                    sourceComponent: SquareIconButton {
                        objectName: "restore_button"
                        size: 32
                        icon_size: 16
                        icon_color: Palette.colors.text_secondary
                        faded_when_disabled: true
                        icon: "undo"
                        label: SettingsStrings.restore_default_replies(Language.language)
                        onClicked: root.restore_confirming = true
                    }
                }
                Loader {
                    objectName: "restore_confirmation_slot"
                    active: root.restore_confirming
                    visible: active
                    // The question holds the keyboard while it is asked;
                    // Escape withdraws it as Cancel does.
                    sourceComponent: ModalScope {
                        implicitWidth: answers.implicitWidth
                        implicitHeight: answers.implicitHeight
                        Accessible.role: Accessible.Dialog
                        Accessible.name: SettingsStrings.restore_default_replies(Language.language)
                        onEscape_pressed: root.restore_confirming = false
                        Row {
                            id: answers
                            spacing: 6
                            SettingsButton {
                                objectName: "restore_cancel"
                                width: Math.max(40, implicitWidth)
                                text: SettingsStrings.cancel(Language.language)
                                onClicked: root.restore_confirming = false
                            }
                            SettingsButton {
                                objectName: "restore_confirm"
                                width: Math.max(40, implicitWidth)
                                text: InboxSettingsTexts.restore_button(Language.language)
                                onClicked: {
                                    root.restore_confirming = false
                                    SettingsState.rewrite_quick_replies()
                                }
                            }
                        }
                    }
                }
            }
        }
    }
    SettingsGroup { width: root.width }
}
