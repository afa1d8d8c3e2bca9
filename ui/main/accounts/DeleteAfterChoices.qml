// The deletion delays of the server copy: the five usual ones, and the
// stored one as a sixth when it is none of them.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: choices_block
    property var section: null
    readonly property int days: section ? section.days : 0
    readonly property var choices: {
        const base = [0, 7, 30, 90, 365]
        return base.indexOf(days) >= 0 ? base : base.concat([days])
    }
    function days_text(n) {
        if (n === 0) return SharedTexts.never_label(Language.language)
        if (n === 365) return SharedTexts.after_one_year_label(Language.language)
        return SharedTexts.after_days_text(n, Language.language)
    }
    width: section ? section.width : 0
    spacing: 4
    topPadding: 4
    bottomPadding: 16
    Rectangle {
        objectName: "pop3_delay_divider"
        x: 16
        width: parent.width - 32
        height: 1
        color: Palette.colors.border_subtle
    }
    Text {
        x: 16
        width: parent.width - 32
        textFormat: Text.PlainText
        text: SharedTexts.delete_from_server_after_label(Language.language)
        font.pointSize: 14.5 * 0.75
        font.weight: Font.Medium
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Repeater {
        model: choices_block.choices
        delegate: DeleteAfterChoiceRow {
            required property int index
            required property int modelData
            objectName: "pop3_delay_" + index
            choice_index: index
            label: choices_block.days_text(modelData)
            stored_days: choices_block.days
            edited_row: choices_block.section ? choices_block.section.edited_row : AccountsTexts.empty_row
            width: choices_block.width - 32
        }
    }
}
