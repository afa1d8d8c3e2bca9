// One muted conversation group: when it was muted, how many messages it
// holds (and whether the mute lives on this device only), and the bell
// button that asks to unmute it. The row changes only when the list does.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    required property int index
    required property var row

    readonly property double language: Language.language
    readonly property bool french: Math.abs(language - 1) >= 1e-6 && Math.abs(language - 2) >= 1e-6
    readonly property int count: row ? row.message_count : 0
    readonly property bool singular: french ? (count === 0 || count === 1) : count === 1
    readonly property string date: row ? row.date : ""
    readonly property string title_text: date !== "" ? SettingsStrings.muted_conversation_title(date, language)
                                                     : SettingsStrings.muted_before_dates_kept(language)
    readonly property string description_text:
        (singular ? GeneralSettingsTexts.muted_message_one(language) : GeneralSettingsTexts.muted_message_many(language))
            .arg(String(count))
        + (row && row.device_only ? " \u00b7 " + GeneralSettingsTexts.device_only_note(language) : "")

    objectName: "muted_conversation_row_" + index
    width: parent ? parent.width : implicitWidth
    implicitWidth: 420
    implicitHeight: divider.height + line.height

    Rectangle {
        id: divider
        objectName: "muted_row_divider"
        width: root.width
        height: root.index !== 0 ? 1 : 0
        visible: root.index !== 0
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: divider.height
        width: root.width
        height: Math.max(52, setting.implicitHeight + 16)
        SettingRow {
            id: setting
            objectName: "muted_conversation_text"
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - 32)
            height: line.height - 16
            title: root.title_text
            description: root.description_text
        }
        SquareIconButton {
            objectName: "unmute_button"
            size: 32
            icon_size: 16
            icon_color: Palette.colors.text_secondary
            faded_when_disabled: true
            x: root.width - 16 - 32
            y: (line.height - 32) / 2
            icon: "bell_ring"
            label: GeneralSettingsTexts.unmute_label(root.language).arg(root.date)
            onClicked: SettingsState.unmute_conversation(root.row.key)
        }
    }
}
