// The consent for the whole file: how these people agreed, with its hint,
// and whether the service asks each of them to confirm by mail.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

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
