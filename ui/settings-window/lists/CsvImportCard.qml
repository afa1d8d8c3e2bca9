// Importing subscribers from a CSV file: the choice of the file, what was
// found in it, the consent for the whole file with the optional
// confirmation by mail, the import itself, then its outcome.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

ListsCard {
    id: root
    objectName: "csv_import_card"
    Layout.preferredHeight: implicitHeight
    readonly property int found: ListsGlobal.import_found
    readonly property int status: ListsGlobal.import_state

    // The counting rule of the settings window's count texts: French (the
    // language number 0) keeps the singular below 2, any other number only
    // for exactly 1.
    function one(n) { return Math.abs(Language.language) < 1e-6 ? n < 2 : n === 1 }
    function count_noun(n, one_key, many_key) {
        return SettingsStrings.format_count_noun(n, ListsTexts[one_key](Language.language),
                                                 ListsTexts[many_key](Language.language), Language.language)
    }
    function csv_import_status_text() {
        if (status === 1) return ListsTexts.file_too_large(Language.language)
        if (status !== 3) return ""
        // A failed import that got part of the file in says how much.
        if (!ListsGlobal.import_done && ListsGlobal.import_added > 0)
            return TextFill.fill(ListsTexts.file_partial(Language.language),
                                 [ListsGlobal.import_message, ListsGlobal.import_added])
        return ListsGlobal.import_message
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
