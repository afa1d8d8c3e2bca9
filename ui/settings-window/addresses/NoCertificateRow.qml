// The state of an address without an S/MIME certificate: the row says so
// and its button opens the file dialog (another file once one is chosen);
// its help tip unfolds what the certificate is for.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: missing
    objectName: "certificate_missing"

    implicitHeight: line.height + hint.implicitHeight
    // The button's cell: the button's own width, at least 40 px, given up
    // down to those 40 px when the row is too narrow for it and the title.
    readonly property real cell_width: Math.max(40, Math.min(import_button.implicitWidth, line.width - 32 - 12))

    Item {
        id: line
        width: missing.width
        height: Math.max(52, Math.max(setting.implicitHeight, 32) + 16)
        SettingRow {
            id: setting
            objectName: "certificate_missing_row"
            x: 16
            y: 8
            width: Math.max(0, line.width - 32 - 12 - missing.cell_width)
            height: Math.max(0, line.height - 16)
            title: SettingsStrings.smime_certificate(Language.language)
            description: AddressTexts.no_certificate(Language.language)
            help: SettingsStrings.smime_certificate_hint(Language.language)
        }
        SettingsButton {
            id: import_button
            objectName: "certificate_choose_button"
            // Right-aligned at the top of its cell, never wider than it.
            x: line.width - 16 - missing.cell_width + Math.max(0, missing.cell_width - width)
            y: 8
            width: Math.max(40, Math.min(implicitWidth, missing.cell_width))
            icon: "upload"
            text: SettingsState.certificate_file_name === "" ? AddressTexts.import_a_certificate(Language.language)
                                                              : AddressTexts.choose_another_file(Language.language)
            onClicked: SettingsState.pick_certificate_file()
        }
    }
    DetailsText {
        id: hint
        y: line.height
        width: missing.width
        text: SettingsStrings.smime_certificate_hint(Language.language)
        shown: setting.help_open && text !== ""
    }
}
