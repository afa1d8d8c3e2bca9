// One quick reply: its text edited in place (sent on Enter or when the
// field is left), Move up, Move down and Delete.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    required property var model
    required property int index
    property int row_count: 0
    readonly property string reply_text: model.text

    objectName: "quick_reply_row_" + index
    height: 52

    function commit(text) {
        if (text !== root.reply_text) SettingsState.update_quick_reply({index: root.index, text: text})
    }

    Rectangle {
        width: root.width
        height: root.index > 0 ? 1 : 0
        color: Palette.colors.border_subtle
    }
    // A committed edit broke the field's binding; the row's text is the
    // stored one again whenever the list is published.
    onReply_textChanged: reply_input.text = reply_text

    QuickReplyInput {
        id: reply_input
        objectName: "quick_reply_input"
        x: 16
        y: root.index > 0 ? 1 : 0
        width: Math.max(0, root.width - 16 - 12 - 3 * 32 - 3 * 2)
        height: 52 - y
        text: root.reply_text
        accessible_label: SettingsStrings.quick_replies(Language.language)
        onAccepted: (text) => root.commit(text)
        onCommitted: (text) => root.commit(text)
    }
    // Centred in the line under the separator.
    Row {
        objectName: "quick_reply_actions"
        readonly property real separator: root.index > 0 ? 1 : 0
        x: root.width - 12 - width
        y: separator + Math.max(52 - separator - 32, 0) / 2
        spacing: 2
        SquareIconButton {
            objectName: "quick_reply_up"
            size: 32
            icon_size: 16
            icon_color: Palette.colors.text_secondary
            faded_when_disabled: true
            icon: "arrow_up"
            label: InboxSettingsTexts.move_up(Language.language)
            enabled: root.index > 0
            onClicked: SettingsState.move_quick_reply(root.index, -1)
        }
        SquareIconButton {
            objectName: "quick_reply_down"
            size: 32
            icon_size: 16
            icon_color: Palette.colors.text_secondary
            faded_when_disabled: true
            icon: "arrow_down"
            label: InboxSettingsTexts.move_down(Language.language)
            enabled: root.index < root.row_count - 1
            onClicked: SettingsState.move_quick_reply(root.index, 1)
        }
        SquareIconButton {
            objectName: "quick_reply_delete"
            size: 32
            icon_size: 16
            faded_when_disabled: true
            icon: "trash"
            icon_color: Palette.colors.danger
            label: SharedTexts.colon_join_text(InboxSettingsTexts.delete_reply(Language.language), root.reply_text, Language.language)
            onClicked: SettingsState.delete_quick_reply(root.index)
        }
    }
}
