// The password step of a certificate import: the chosen file's name, its
// password (masked, kept by the section, the field taking the keyboard as
// the step appears) and "Import", grey while an import runs; Enter in the
// field imports as well.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: form
    objectName: "certificate_import_step"
    property var section: null

    // As wide as the widest of the two texts and the chip (the field asks
    // for nothing), with 16 px on each side.
    implicitWidth: Math.max(file_name.implicitWidth, file_caption.implicitWidth, import_chip.implicitWidth) + 32
    implicitHeight: column.implicitHeight + 32

    Column {
        id: column
        x: 16
        y: 16
        width: Math.max(0, form.width - 32)
        spacing: 8
        Text {
            id: file_name
            objectName: "certificate_file_name"
            width: column.width
            text: SettingsState.certificate_file_name
            textFormat: Text.PlainText
            // A long name takes as many lines as it needs; one without a
            // space is broken anywhere rather than run out of the card.
            wrapMode: Text.Wrap
            font: Fonts.font("Nunito", 13, 600)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: file_caption
            objectName: "certificate_password_label"
            width: column.width
            text: SettingsStrings.file_password(Language.language)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 12.5, 600)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsTextField {
            id: password_field
            objectName: "certificate_password_field"
            width: column.width
            password: true
            focus_allowed: true
            label: SettingsStrings.file_password(Language.language)
            text: form.section.certificate_password
            onTextChanged: form.section.certificate_password = text
            onAccepted: SettingsState.import_certificate(form.section.certificate_password)
            // The form appears once a file is chosen: the password is typed
            // at once and Enter imports.
            Component.onCompleted: password_field.settings_text_field_focus()
        }
        SettingsChoiceChip {
            id: import_chip
            objectName: "certificate_import_chip"
            width: Math.min(implicitWidth, column.width)
            enabled: !SettingsState.certificate_importing
            text: SettingsState.certificate_importing ? AddressTexts.importing(Language.language)
                                                      : AddressTexts.import_action(Language.language)
            onClicked: SettingsState.import_certificate(form.section.certificate_password)
        }
    }
}
