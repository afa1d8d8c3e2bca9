// The form in which a signature is written or changed, in the signature
// card in place of the list. Its fields are the section's editing state,
// bound both ways; Save checks that name and content are not empty, hands
// them to the application and closes; Cancel only closes.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ModalScope {
    id: editor
    property var section: null
    // It holds the keyboard while it is open; Escape closes it as Cancel does.
    Accessible.role: Accessible.Dialog
    Accessible.name: editor.section.editing_id === "" ? AddressTexts.editor_title_new(Language.language)
                                                     : AddressTexts.editor_title_edit(Language.language)
    onEscape_pressed: editor.section.editor_open = false

    implicitHeight: column.implicitHeight

    function save() {
        const s = editor.section
        if (s.draft_name === "" || s.draft_body === "") {
            s.show_required_error = true
            return
        }
        SettingsState.save_signature(s.account_id, s.editing_id, s.draft_name, s.draft_body,
                                     s.draft_default)
        s.editor_open = false
    }

    ColumnLayout {
        id: column
        width: editor.width
        spacing: 12
        Text {
            objectName: "signature_editor_title"
            Layout.fillWidth: true
            text: editor.section.editing_id === "" ? AddressTexts.editor_title_new(Language.language)
                                                            : AddressTexts.editor_title_edit(Language.language)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 14.5, 600)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: SettingsStrings.signature_name(Language.language)
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 12.5, 600)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SettingsTextField {
                id: name_field
                objectName: "signature_name_field"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                placeholder: AddressTexts.name_placeholder(Language.language)
                label: SettingsStrings.signature_name(Language.language)
                text: editor.section.draft_name
                onTextChanged: editor.section.draft_name = text
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4
            Text {
                Layout.fillWidth: true
                text: SettingsStrings.signature_content(Language.language)
                textFormat: Text.PlainText
                font: Fonts.font("Nunito", 12.5, 600)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SettingsTextArea {
                objectName: "signature_body_field"
                Layout.fillWidth: true
                Layout.preferredHeight: 150
                placeholder: AddressTexts.content_placeholder(Language.language)
                label: SettingsStrings.signature_content(Language.language)
                text: editor.section.draft_body
                onTextChanged: editor.section.draft_body = text
            }
            SettingsBodyText {
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                text: AddressTexts.delimiter_tip(Language.language)
                font_size: 12
                color: Palette.colors.text_muted
            }
        }
        SettingsCheckBox {
            objectName: "signature_default_box"
            Layout.fillWidth: true
            text: AddressTexts.use_as_default(Language.language)
            checked: editor.section.draft_default
            onCheckedChanged: editor.section.draft_default = checked
        }
        Loader {
            objectName: "signature_required_slot"
            active: editor.section.show_required_error
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: SignatureEditorError {}
        }
        Row {
            spacing: 8
            SettingsChoiceChip {
                objectName: "signature_save_button"
                width: implicitWidth
                text: AddressTexts.save(Language.language)
                onClicked: editor.save()
            }
            SettingsButton {
                objectName: "signature_cancel_button"
                y: 1
                width: Math.max(40, implicitWidth)
                text: SettingsStrings.cancel(Language.language)
                onClicked: editor.section.editor_open = false
            }
        }
    }
}
