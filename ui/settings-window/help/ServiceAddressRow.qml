// One service address of the advanced part: title and description, the
// address field (empty: the default, which the placeholder names) and its
// Apply button. The row hands the text on as typed.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string title: ""
    property string description: ""
    property string hint: ""
    property string default_address: ""
    property string address: ""
    property bool saving: false
    signal apply(string text)
    signal addressEdited(string text)

    width: parent ? parent.width : implicitWidth
    implicitWidth: 720
    implicitHeight: 1 + line.height + hint_text.implicitHeight

    Rectangle {
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: 1
        width: root.width
        height: Math.max(52, setting.implicitHeight + 16, 36 + 16)
        SettingRow {
            id: setting
            x: 16
            y: 8
            width: Math.max(0, root.width - 32 - 12 - 320 - 8 - apply_button.width)
            height: line.height - 16
            title: root.title
            description: root.description
            help: root.hint
        }
        SettingsTextField {
            id: field
            objectName: "address_field"
            x: root.width - 16 - apply_button.width - 8 - 320
            y: 8
            width: 320
            label: root.title
            text: root.address
            placeholder: SettingsStrings.default_address_label(Language.language)
                         + (root.default_address !== "" ? " \u00b7 " + root.default_address : "")
            // Every change of the field's own text is the user's, typed or
            // set by an assistive technology (which the toolkit does not
            // count as typing); the page's draft follows it, so Apply sends
            // the text shown.
            onTextChanged: if (text !== root.address) root.addressEdited(text)
            onAccepted: (text) => root.apply(text)
        }
        SettingsButton {
            id: apply_button
            objectName: "address_apply"
            x: root.width - 16 - width
            y: 8
            width: Math.max(40, implicitWidth)
            text: SettingsStrings.apply_label(Language.language)
            enabled: !root.saving
            onClicked: root.apply(root.address)
        }
    }
    DetailsText {
        id: hint_text
        y: line.y + line.height
        width: root.width
        text: root.hint
        shown: setting.help_open && root.hint !== ""
    }
}
