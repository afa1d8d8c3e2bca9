// Importing subscribers from a CSV file: the choice of the file, what was
// found in it, the consent for the whole file with the optional
// confirmation by mail, the import itself, then its outcome.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ListsCard {
    id: root
    objectName: "csv_import_card"
    Layout.preferredHeight: implicitHeight
    Layout.minimumHeight: implicitHeight
    Layout.maximumHeight: implicitHeight
    readonly property int found: ListsGlobal.import_found

    // The counting rule of the settings window's count texts: French (the
    // language number 0) keeps the singular below 2, any other number only
    // for exactly 1.
    function one(n) { return Math.abs(Language.language) < 1e-6 ? n < 2 : n === 1 }
    function count_noun(n, one_key, many_key) {
        return SettingsStrings.format_count_noun(n, ListsTexts[one_key](Language.language),
                                                 ListsTexts[many_key](Language.language), Language.language)
    }
    // 1 the file is too large, 2 it holds no address, 3 a failure text, 4 a
    // failure after part of the file went in, with how much did.
    function csv_import_status_text() {
        const code = ListsGlobal.import_state
        const is = (k) => Math.abs(code - k) < 1e-6
        if (is(1)) return ListsTexts.file_too_large(Language.language)
        if (is(2)) return ListsTexts.file_no_address(Language.language)
        if (is(3)) return ListsGlobal.import_message
        if (is(4))
            return TextFill.fill(ListsTexts.file_partial(Language.language),
                                 [ListsGlobal.import_message, String(ListsGlobal.import_added)])
        return ""
    }

    SettingsCardTitle { text: ListsTexts.import_title(Language.language) }
    SettingsBodyText {
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        font_size: 13
        color: Palette.colors.text_secondary
        text: ListsTexts.import_hint(Language.language)
    }
    RowLayout {
        objectName: "csv_choose_row"
        Layout.fillWidth: true
        Layout.minimumHeight: 32
        Layout.maximumHeight: 32
        Layout.preferredHeight: 32
        spacing: 0
        SettingsButton {
            objectName: "csv_choose_button"
            Layout.minimumWidth: 40
            enabled: !ListsGlobal.import_running
            icon: "upload"
            text: root.found > 0 ? ListsTexts.choose_another(Language.language) : ListsTexts.choose_csv(Language.language)
            onClicked: ListsGlobal.choose_import_file()
        }
        Item { Layout.fillWidth: true }
    }
    ListsPart {
        shown: root.found > 0
        sourceComponent: Component { CsvPreviewSummary { card: root } }
    }
    ListsPart {
        shown: root.found > 0
        sourceComponent: Component { ImportConsentStep {} }
    }
    SettingsStatusBadge {
        objectName: "csv_status"
        Layout.fillWidth: true
        alert: true
        text: root.csv_import_status_text()
    }
    ListsPart {
        shown: ListsGlobal.import_done
        sourceComponent: Component { ImportResultSummary { card: root } }
    }
    ListsPart {
        shown: root.found > 0
        sourceComponent: Component { ImportConfirmButton { card: root } }
    }
}
