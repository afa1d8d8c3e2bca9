// The consent for the whole file: how these people agreed, with its hint,
// and whether the service asks each of them to confirm by mail.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ColumnLayout {
    objectName: "csv_consent_step"
    spacing: 10
    // The question, the proof and the hint read as one block.
    Column {
        objectName: "csv_consent_block"
        Layout.fillWidth: true
        // A positioner, not a layout: the hint re-measures its lines when it
        // gets its width, and the block follows at once.
        spacing: 4
        Text {
            width: parent.width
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
            width: parent.width
            height: 36
            placeholder: ListsTexts.import_placeholder(Language.language)
            label: ListsTexts.consent_question_many(Language.language)
            text: ListsGlobal.import_consent
            onTextChanged: if (ListsGlobal.import_consent !== text) ListsGlobal.import_consent = text
            onAccepted: ListsGlobal.start_import()
        }
        SettingsBodyText {
            objectName: "csv_consent_hint"
            width: parent.width
            height: implicitHeight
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
        Layout.minimumHeight: Math.max(implicitHeight, 24)
        Layout.maximumHeight: Math.max(implicitHeight, 24)
        text: ListsTexts.confirm_by_mail(Language.language)
        // A click sets the box itself; the global still sets it after.
        Binding on checked { value: ListsGlobal.import_confirm_by_mail }
        onCheckedChanged: if (ListsGlobal.import_confirm_by_mail !== checked) ListsGlobal.import_confirm_by_mail = checked
    }
}
