// One S/MIME certificate of the address: "S/MIME certificate" with its
// one-line summary, a help tip that unfolds holder, addresses, issuer,
// validity and SHA-256 fingerprint under the row, and a trash button that
// removes it at once.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: block
    property int row_index: 0
    property string addresses: ""
    property string fingerprint: ""
    property string summary: ""
    property string subject: ""
    property string issuer: ""
    property string validity: ""
    readonly property string details: subject
        + "\n" + SharedTexts.colon_join_text(AddressTexts.label_address(Language.language), addresses, Language.language)
        + "\n" + SharedTexts.colon_join_text(AddressTexts.label_issued_by(Language.language), issuer, Language.language)
        + "\n" + SharedTexts.colon_join_text(AddressTexts.label_validity(Language.language), validity, Language.language)
        + "\n" + SharedTexts.colon_join_text(AddressTexts.label_fingerprint(Language.language), fingerprint, Language.language)

    implicitHeight: divider.height + line.height + details.implicitHeight

    Rectangle {
        id: divider
        objectName: "certificate_divider"
        width: block.width
        height: block.row_index === 0 ? 0 : 1
        color: Palette.colors.border_subtle
    }
    Item {
        id: line
        y: divider.height
        width: block.width
        height: Math.max(52, Math.max(setting.implicitHeight, 32) + 16)
        SettingRow {
            id: setting
            objectName: "certificate_row"
            x: 16
            y: 8
            width: Math.max(0, line.width - 32 - 12 - 32)
            height: Math.max(0, line.height - 16)
            title: SettingsStrings.smime_certificate(Language.language)
            description: block.summary
            help: block.details
        }
        SquareIconButton {
            objectName: "certificate_remove_button"
            size: 32
            icon_size: 16
            faded_when_disabled: true
            x: Math.max(0, line.width - 16 - 32)
            y: 8
            icon: "trash"
            icon_color: Palette.colors.danger
            label: TextFill.fill(AddressTexts.remove_certificate_of(Language.language), [block.subject])
            onClicked: SettingsState.remove_certificate(block.fingerprint)
        }
    }
    DetailsText {
        id: details
        objectName: "certificate_details"
        y: divider.height + line.height
        width: block.width
        text: block.details
        shown: setting.help_open && block.details !== ""
        wrap_mode: Text.Wrap
    }
}
