// The muted conversations view of the notifications page: a back header,
// then a card listing every muted group in the application's order, or a
// note when nothing is muted.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property int row_count: SettingsState.muted_conversations ? SettingsState.muted_conversations.count : 0

    objectName: "muted_conversations_page"
    spacing: 0

    SettingsBackHeader {
        objectName: "muted_back_header"
        width: root.width
        height: 44
        title: SettingsStrings.muted_conversations_title(Language.language)
        onClicked: SettingsState.section_index = 0
    }
    Item { width: 1; height: 12 }
    SettingsSection { width: root.width }
    SettingsCard {
        objectName: "muted_list_card"
        width: root.width
        clip: true
        line_inset: 0
        Loader {
            objectName: "muted_empty_slot"
            width: parent.width
            active: root.row_count === 0
            visible: active
            sourceComponent: SettingsMutedText {
                objectName: "muted_empty_note"
                text: GeneralSettingsTexts.no_muted_conversations(Language.language)
            }
        }
        Repeater {
            model: SettingsState.muted_conversations
            delegate: MutedConversationRow {}
        }
    }
    SettingsGroup { width: root.width }
}
