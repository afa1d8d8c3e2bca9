// The writing page of the settings: where the reply goes, how long a sent
// message can still be undone, the quick replies, the offer to answer read
// receipts and each address's signature. The controls show
// `SettingsState.prefs`; a change goes to the application, which stores it
// and publishes the new record.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property var values: SettingsState.prefs.values ? SettingsState.prefs.values : ({})
    readonly property int address_count: AccountsGlobal.accounts ? AccountsGlobal.accounts.count : 0
    // The receipt switch asks for the value it is to take; the page passes it on.
    signal receipt_prompt_toggled(bool value)
    onReceipt_prompt_toggled: (value) => SettingsState.bool_pref_changed("readReceiptPrompt", value)

    objectName: "writing_page"
    width: parent ? parent.width : 600
    spacing: 24

    Column {
        width: root.width
        SettingsSection { width: root.width; title: InboxSettingsTexts.reply_and_forward(Language.language) }
        SettingsCard {
            objectName: "reply_card"
            width: root.width
            line_inset: 0
            SettingsChoiceRow {
                objectName: "reply_position_row"
                title: SettingsStrings.write_my_reply(Language.language)
                description: SettingsStrings.relative_to_quote(Language.language)
                help: InboxSettingsTexts.reply_position_help(Language.language)
                choices: [InboxSettingsTexts.reply_above(Language.language), InboxSettingsTexts.reply_below(Language.language)]
                current_index: root.values.replyPosition !== undefined ? root.values.replyPosition : -1
                onChosen: (index) => SettingsState.int_pref_changed("replyPosition", index)
            }
            SettingsChoiceRow {
                objectName: "send_delay_row"
                divider: true
                title: SettingsStrings.undo_send(Language.language)
                description: SettingsStrings.delay_after_send(Language.language)
                help: InboxSettingsTexts.send_delay_help(Language.language)
                choices: [InboxSettingsTexts.delay_none(Language.language), SettingsStrings.seconds_text("3"),
                          SettingsStrings.seconds_text("5"), SettingsStrings.seconds_text("10")]
                current_index: root.values.sendDelay !== undefined ? root.values.sendDelay : -1
                onChosen: (index) => SettingsState.int_pref_changed("sendDelay", index)
            }
        }
        SettingsGroup { width: root.width }
    }
    QuickRepliesEditor {
        width: root.width
    }
    Column {
        width: root.width
        SettingsSection { width: root.width; title: InboxSettingsTexts.read_receipts_caption(Language.language) }
        SettingsCard {
            objectName: "receipts_card"
            width: root.width
            line_inset: 0
            SettingsSwitchRow {
                objectName: "receipt_prompt_row"
                title: SettingsStrings.offer_receipt_when_asked(Language.language)
                help: SettingsStrings.receipt_banner_hint(Language.language)
                switch_label: title
                checked: root.values.readReceiptPrompt === true
                onToggled: (on) => root.receipt_prompt_toggled(on)
            }
        }
        SettingsGroup { width: root.width }
    }
    Loader {
        objectName: "signatures_slot"
        active: root.address_count > 0
        visible: active
        width: root.width
        sourceComponent: SignaturesBlock { width: root.width }
    }
}
