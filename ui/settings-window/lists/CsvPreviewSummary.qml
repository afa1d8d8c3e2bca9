// What the chosen file holds: its name, the addresses found, the columns
// read, and the lines left out or met twice.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Text {
    id: summary
    // The import card, whose counting words this summary shares.
    property var card
    objectName: "csv_preview"
    text: csv_preview_summary_text()
    textFormat: Text.PlainText
    wrapMode: Text.WordWrap
    font: Fonts.font("Nunito", 13, 400)
    color: Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    function csv_preview_summary_text() {
        let t = TextFill.fill(ListsTexts.preview_head(Language.language),
                              [ListsGlobal.import_file_name, card.count_noun(card.found, "address_one", "address_many")])
        t += TextFill.fill(ListsTexts.preview_column(Language.language), [ListsGlobal.import_address_column])
        if (ListsGlobal.import_name_column !== "")
            t += TextFill.fill(ListsTexts.preview_names(Language.language), [ListsGlobal.import_name_column])
        t += ")"
        if (ListsGlobal.import_lines_left_out > 0)
            t += ", " + card.count_noun(ListsGlobal.import_lines_left_out, "invalid_line_one", "invalid_line_many")
        if (ListsGlobal.import_duplicates_in_file > 0)
            t += ", " + card.count_noun(ListsGlobal.import_duplicates_in_file, "duplicate_one", "duplicate_many")
        return t + "."
    }
}
