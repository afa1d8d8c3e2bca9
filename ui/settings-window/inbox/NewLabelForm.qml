// The form that names a new label: the name field (focused when the form
// opens), Add (only with a name) and Cancel. Sending closes the form. It
// holds the keyboard while it is open; Escape closes it as Cancel does.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalScope {
    id: root
    property Item section: null

    objectName: "new_label_form"
    height: 36

    function send(name) {
        if (name === "") return
        SettingsState.add_label(name)
        root.section.new_label_name = ""
        root.section.creating = false
    }

    Component.onCompleted: field.settings_text_field_focus()
    implicitWidth: form_row.implicitWidth
    Accessible.role: Accessible.Dialog
    Accessible.name: SettingsStrings.new_label(Language.language)
    onEscape_pressed: { root.section.new_label_name = ""; root.section.creating = false }

    Row {
        id: form_row
        width: parent.width
        spacing: 8
        SettingsTextField {
            id: field
            objectName: "new_label_field"
            width: 280
            height: 36
            text: root.section ? root.section.new_label_name : ""
            placeholder: SettingsStrings.new_label(Language.language)
            label: SettingsStrings.new_label(Language.language)
            focus_allowed: true
            onEdited: (text) => root.section.new_label_name = text
            onAccepted: (text) => root.send(text)
        }
        SettingsChoiceChip {
            objectName: "new_label_add"
            selected: root.section !== null && root.section.new_label_name !== ""
            text: InboxSettingsTexts.add_label_button(Language.language)
            onClicked: root.send(root.section.new_label_name)
        }
        SettingsButton {
            objectName: "new_label_cancel"
            width: Math.max(40, implicitWidth)
            text: SettingsStrings.cancel(Language.language)
            onClicked: {
                root.section.creating = false
                root.section.new_label_name = ""
            }
        }
    }
}
