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

    function one(n) { return Language.language === 1 || Language.language === 2 ? n === 1 : n < 2 }
    function count_noun(n, one_key, many_key) {
        return n + " " + (root.one(n) ? ListsTexts[one_key](Language.language) : ListsTexts[many_key](Language.language))
    }
    function status_text() {
        if (status === 1) return ListsTexts.file_too_large(Language.language)
        if (status === 2) return ListsTexts.file_no_address(Language.language)
        if (status === 3) return ListsGlobal.import_message
        if (status === 4) return TextFill.fill(ListsTexts.file_partial(Language.language),
                                               [ListsGlobal.import_message, ListsGlobal.import_added])
        return ""
    }
    function preview_text() {
        let t = TextFill.fill(ListsTexts.preview_head(Language.language),
                              [ListsGlobal.import_file_name, count_noun(found, "address_one", "address_many")])
        t += TextFill.fill(ListsTexts.preview_column(Language.language), [ListsGlobal.import_address_column])
        if (ListsGlobal.import_name_column !== "")
            t += TextFill.fill(ListsTexts.preview_names(Language.language), [ListsGlobal.import_name_column])
        t += ")"
        if (ListsGlobal.import_lines_left_out > 0)
            t += ", " + count_noun(ListsGlobal.import_lines_left_out, "invalid_line_one", "invalid_line_many")
        if (ListsGlobal.import_duplicates_in_file > 0)
            t += ", " + count_noun(ListsGlobal.import_duplicates_in_file, "duplicate_one", "duplicate_many")
        return t + "."
    }
    function result_text() {
        const s = ListsGlobal.import_subscribed
        let t = (root.one(s) ? ListsTexts.result_one(Language.language) : ListsTexts.result_many(Language.language)).replace("%1", s)
        if (ListsGlobal.import_awaiting_confirmation > 0)
            t += ListsTexts.result_pending(Language.language).replace("%1", ListsGlobal.import_awaiting_confirmation)
        if (ListsGlobal.import_unsubscribed_left_out > 0)
            t += ", " + count_noun(ListsGlobal.import_unsubscribed_left_out, "unsubscribed_one", "unsubscribed_many")
        if (ListsGlobal.import_duplicates > 0)
            t += ", " + count_noun(ListsGlobal.import_duplicates, "result_duplicate_one", "result_duplicate_many")
        if (ListsGlobal.import_invalid > 0)
            t += ", " + count_noun(ListsGlobal.import_invalid, "invalid_one", "invalid_many")
        if (ListsGlobal.import_not_imported_full > 0)
            t += ListsTexts.result_full(Language.language).replace("%1", ListsGlobal.import_not_imported_full)
        return t + "."
    }

    ListsCardTitle { text: ListsTexts.import_title(Language.language) }
    SettingsBodyText {
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        font_size: 13
        color: Palette.colors.text_secondary
        text: ListsTexts.import_hint(Language.language)
    }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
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
        sourceComponent: Component {
            Text {
                objectName: "csv_preview"
                text: root.preview_text()
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Fonts.font("Nunito", 13, 400)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    ListsPart {
        shown: root.found > 0
        sourceComponent: Component {
            ColumnLayout {
                objectName: "csv_consent_step"
                spacing: 10
                // The question, the proof and the hint read as one block.
                ColumnLayout {
                    objectName: "csv_consent_block"
                    Layout.fillWidth: true
                    spacing: 4
                    Text {
                        Layout.fillWidth: true
                        text: ListsTexts.consent_question_many(Language.language)
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font: Fonts.font("Nunito", 12.5, 600)
                        color: Palette.colors.text_primary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    SettingsTextField {
                        objectName: "csv_consent"
                        Layout.fillWidth: true
                        Layout.preferredHeight: 36
                        placeholder: ListsTexts.import_placeholder(Language.language)
                        label: ListsTexts.consent_question_many(Language.language)
                        text: ListsGlobal.import_consent
                        onTextChanged: if (ListsGlobal.import_consent !== text) ListsGlobal.import_consent = text
                        onAccepted: ListsGlobal.start_import()
                    }
                    SettingsBodyText {
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        font_size: 12
                        color: Palette.colors.text_muted
                        text: ListsTexts.import_consent_hint(Language.language)
                    }
                }
                SettingsCheckBox {
                    id: confirm_box
                    objectName: "csv_confirm_by_mail"
                    Layout.fillWidth: true
                    Layout.preferredHeight: Math.max(implicitHeight, 24)
                    text: ListsTexts.confirm_by_mail(Language.language)
                    // A click sets the box itself; the global still sets it after.
                    Binding on checked { value: ListsGlobal.import_confirm_by_mail }
                    onCheckedChanged: if (ListsGlobal.import_confirm_by_mail !== checked) ListsGlobal.import_confirm_by_mail = checked
                }
            }
        }
    }
    SettingsStatusBadge {
        objectName: "csv_status"
        Layout.fillWidth: true
        alert: true
        text: root.status_text()
    }
    ListsPart {
        shown: ListsGlobal.import_done
        sourceComponent: Component {
            SettingsStatusBadge {
                objectName: "csv_result"
                text: root.result_text()
            }
        }
    }
    ListsPart {
        shown: root.found > 0
        sourceComponent: Component {
        RowLayout {
        implicitHeight: 34
        spacing: 8
        SettingsChoiceChip {
            objectName: "csv_import_button"
            enabled: !ListsGlobal.import_running && ListsGlobal.import_consent !== ""
            text: (root.one(root.found) ? ListsTexts.import_button_one(Language.language)
                                        : ListsTexts.import_button_many(Language.language)).replace("%1", root.found)
            onClicked: ListsGlobal.start_import()
        }
        Item { Layout.fillWidth: true }
        }
        }
    }
}
