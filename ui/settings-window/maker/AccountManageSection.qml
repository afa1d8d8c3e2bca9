// The first rows of the account card on My account: "Account addresses"
// with how many there are, "Password", and the export of the account's
// data, a help tip that explains what the file holds, an icon button that
// turns into a busy arc while the export runs, and one line under the row
// once the export has ended.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ColumnLayout {
    id: root
    objectName: "account_manage_section"
    readonly property int result: ServiceAccountGlobal.export_result
    readonly property bool running: ServiceAccountGlobal.export_running
    readonly property int address_count: ServiceAccountGlobal.account_addresses ? ServiceAccountGlobal.account_addresses.count : 0

    spacing: 0

    SettingsLinkRow {
        objectName: "account_addresses_row"
        Layout.fillWidth: true
        first: true
        title: MakerTexts.account_addresses(Language.language)
        value: String(root.address_count)
        onClicked: ServiceAccountGlobal.open_account_page(AccountPage.Addresses)
    }
    SettingsLinkRow {
        objectName: "account_password_row"
        Layout.fillWidth: true
        title: MakerTexts.password(Language.language)
        onClicked: ServiceAccountGlobal.open_account_page(AccountPage.Password)
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Palette.colors.border_subtle
    }
    RowLayout {
        objectName: "account_export_row"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(52, export_text.implicitHeight + 16)
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        spacing: 12
        SettingRow {
            id: export_text
            objectName: "account_export_title"
            Layout.fillWidth: true
            title: MakerTexts.export_title(Language.language)
            help: MakerTexts.export_description(Language.language)
        }
        SquareIconButton {
            objectName: "account_export_button"
            size: 32
            icon_size: 16
            icon_color: Palette.colors.text_secondary
            faded_when_disabled: true
            enabled: !root.running
            icon: root.running ? "spinner" : "download"
            label: MakerTexts.export_button(Language.language)
            onClicked: ServiceAccountGlobal.export_data()
        }
    }
    DetailsText {
        objectName: "account_export_hint"
        Layout.fillWidth: true
        text: export_text.help
        shown: export_text.help_open && text !== ""
    }
    Loader {
        Layout.fillWidth: true
        Layout.preferredHeight: item ? item.implicitHeight : 0
        visible: active
        active: root.result === ExportResult.Exported
        sourceComponent: DataExportDoneNote {}
    }
    Loader {
        Layout.fillWidth: true
        Layout.preferredHeight: item ? item.implicitHeight : 0
        visible: active
        active: root.result === ExportResult.Failed
        sourceComponent: DataExportFailedNote {}
    }
}
