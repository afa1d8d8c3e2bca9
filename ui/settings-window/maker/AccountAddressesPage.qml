// The account's addresses: a back header, a card with one row per address
// (a line between rows, the address, its "verified" pill or its "to
// verify" button) or a dash while there is none, then the form to add an
// address (step 0) or the code card of the address waiting (step 1), and
// the line that reports on the last request, in the badge's plain look.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

Item {
    id: root
    objectName: "account_addresses_page"
    readonly property var rows: ServiceAccountGlobal.account_addresses
    readonly property int count: rows ? rows.count : 0

    implicitHeight: column.implicitHeight

    // One address of the account: a divider above every row but the first,
    // the address, and "verified" or the "to verify" button that asks for a
    // new code (held back while a request runs and for the pending address).
    component AccountAddressRow: ColumnLayout {
        id: line
        required property int index
        required property string email
        required property bool verified
        objectName: "account_address_row_" + index
        Layout.fillWidth: true
        spacing: 0
        Rectangle {
            objectName: "account_address_divider_" + line.index
            Layout.fillWidth: true
            Layout.preferredHeight: line.index === 0 ? 0 : 1
            color: Palette.colors.border_subtle
        }
        RowLayout {
            // 52 px at least with the 8 px above and below.
            Layout.fillWidth: true
            Layout.minimumHeight: 52 - 16
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 12
            SettingRow {
                Layout.fillWidth: true
                Layout.fillHeight: true
                title: line.email
            }
            SettingsPill {
                objectName: "account_address_verified_" + line.index
                visible: line.verified
                Layout.alignment: Qt.AlignTop
                positive: true
                text: MakerTexts.verified_badge(Language.language)
            }
            SettingsButton {
                objectName: "account_address_verify_" + line.index
                visible: !line.verified
                Layout.minimumWidth: 40
                enabled: !ServiceAccountGlobal.address_busy && ServiceAccountGlobal.pending_address !== line.email
                text: MakerTexts.to_verify(Language.language)
                onClicked: ServiceAccountGlobal.request_code(line.email)
            }
        }
    }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 12
        SettingsBackHeader {
            objectName: "account_addresses_back"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            title: MakerTexts.account_addresses(Language.language)
            onClicked: ServiceAccountGlobal.open_account_page(0)
        }
        Rectangle {
            objectName: "account_addresses_card"
            Layout.fillWidth: true
            Layout.preferredHeight: list.implicitHeight + 24
            radius: 12
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_subtle
            clip: true
            ColumnLayout {
                id: list
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 0
                // No address yet: one dash in the muted text style, at the
                // card's inner margin, one line high and 2 px more.
                Text {
                    objectName: "account_addresses_empty"
                    visible: root.count === 0
                    Layout.fillWidth: true
                    Layout.preferredHeight: implicitHeight + 2
                    text: "\u2014"
                    textFormat: Text.PlainText
                    font: Fonts.font("Nunito", 13.5, 400)
                    color: Palette.colors.text_secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Repeater {
                    model: root.rows
                    delegate: AccountAddressRow {}
                }
            }
        }
        SettingsAddressEntryRow {
            objectName: "add_address_form"
            visible: present
            Layout.fillWidth: true
        }
        Loader {
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            visible: active
            active: ServiceAccountGlobal.verify_step === 1
            sourceComponent: Component { AddressCodeForm {} }
        }
        SettingsStatusBadge {
            objectName: "account_address_message"
            Layout.fillWidth: true
            text: ServiceAccountGlobal.address_invalid ? MakerTexts.invalid_address(Language.language)
                  : ServiceAccountGlobal.verify_error !== ""
                  ? SettingsStrings.auto_verification_failed(ServiceAccountGlobal.verify_error, Language.language)
                  : ServiceAccountGlobal.address_error
        }
    }
}
