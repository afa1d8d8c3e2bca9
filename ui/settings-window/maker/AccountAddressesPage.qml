// The account's addresses: a back header, one row per address with its
// "verified" badge or its "to verify" button, then the form to add an
// address (step 0) or the code form of the address waiting (step 1).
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
            ColumnLayout {
                id: list
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    visible: root.count === 0
                    text: "\u2014"
                    color: Palette.colors.text_muted
                    font: Fonts.font("Nunito", 13.5, 400)
                }
                Repeater {
                    model: root.rows
                    delegate: RowLayout {
                        id: line
                        required property int index
                        required property string email
                        required property bool verified
                        objectName: "account_address_row_" + index
                        Layout.fillWidth: true
                        Layout.preferredHeight: 32
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            text: line.email
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Fonts.font("Nunito", 13.5, 400)
                            color: Palette.colors.text_primary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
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
                            enabled: !ServiceAccountGlobal.address_busy && ServiceAccountGlobal.pending_address !== line.email
                            text: MakerTexts.to_verify(Language.language)
                            onClicked: ServiceAccountGlobal.request_code(line.email)
                        }
                    }
                }
            }
        }
        SettingsStatusBadge {
            objectName: "account_address_message"
            Layout.fillWidth: true
            alert: true
            text: ServiceAccountGlobal.address_invalid ? MakerTexts.invalid_address(Language.language)
                  : ServiceAccountGlobal.verify_error !== ""
                  ? TextFill.fill(MakerTexts.auto_verify_failed(Language.language), [ServiceAccountGlobal.verify_error])
                  : ServiceAccountGlobal.address_error
        }
        SettingsAddressEntryRow {
            objectName: "add_address_form"
            visible: present
            Layout.fillWidth: true
        }
        AddressCodeForm {
            visible: ServiceAccountGlobal.verify_step === 1
            Layout.fillWidth: true
        }
    }
}
