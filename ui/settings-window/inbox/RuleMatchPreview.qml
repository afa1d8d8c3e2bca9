// How many received mails the rule being edited would catch, and up to
// three of them, newest first, as the application published them.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    readonly property int count: SettingsState.rule_rows_count
    // French counts 0 as singular; English and German only 1.
    readonly property bool singular: Math.abs(count - 1) < 1e-6
        || (Math.abs(Language.language - 1) >= 1e-6 && Math.abs(Language.language - 2) >= 1e-6 && Math.abs(count) < 1e-6)

    objectName: "rule_match_preview"
    spacing: 2

    Text {
        objectName: "rule_match_count"
        width: root.width
        text: String(root.count) + (root.singular ? InboxSettingsTexts.match_count_one(Language.language)
                                                  : InboxSettingsTexts.match_count_many(Language.language))
        textFormat: Text.PlainText
        font: Fonts.font("Nunito", 12.5, 600)
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Repeater {
        model: SettingsState.rule_rows
        delegate: Text {
            required property var model
            required property int index
            objectName: "rule_match_example_" + index
            width: root.width
            elide: Text.ElideRight
            maximumLineCount: 1
            text: model.text
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 12.5, 400)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
