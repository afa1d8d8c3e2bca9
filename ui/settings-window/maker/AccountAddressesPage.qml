// The account's addresses: a back header, a card with one row per address
// (a line between rows, the address, its "verified" pill or its "to
// verify" button) or a dash while there is none, then the form to add an
// address (step 0) or the code card of the address waiting (step 1), and
// the status line of the last request.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "account_addresses_page"
    readonly property var rows: ServiceAccountGlobal.account_addresses
    readonly property int count: rows ? rows.count : 0

    implicitHeight: column.implicitHeight

    // While the account has no address: one dash, 16 px from the sides and
    // 12 px from the top and bottom.
    component AccountAddressesEmptyMark: SettingsMutedText {
        objectName: "account_addresses_empty"
        text: "\u2014"
    }
    // The action of an address not verified yet: a new code for it, which
    // opens the code card; off while a request runs and for the address
    // whose sent code the card waits for (a code not sent or spent can be
    // asked for again).
    component AccountAddressVerifyButton: SettingsButton {
        property string address: ""
        text: MakerTexts.to_verify(Language.language)
        enabled: !ServiceAccountGlobal.address_busy
                 && (ServiceAccountGlobal.pending_address !== address || !ServiceAccountGlobal.code_sent)
        onClicked: ServiceAccountGlobal.request_code(address)
    }
    // One address: a line above it (none above the first), the address, and
    // its "verified" pill or its verify button at the right.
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
            // Only the control of the current state exists: the other one is
            // dropped when the address is verified or loses its verification.
            Loader {
                Layout.alignment: line.verified ? Qt.AlignTop : Qt.AlignVCenter
                // The badge keeps its own width in a narrow row; the button
                // may give up all but 40 px.
                Layout.minimumWidth: line.verified ? (item ? item.implicitWidth : 0) : 40
                Layout.preferredWidth: item ? item.implicitWidth : 0
                Layout.preferredHeight: item ? item.implicitHeight : 0
                sourceComponent: line.verified ? verified_badge : verify_button
            }
            Component {
                id: verified_badge
                SettingsPill {
                    objectName: "account_address_verified_" + line.index
                    positive: true
                    text: MakerTexts.verified_badge(Language.language)
                }
            }
            Component {
                id: verify_button
                AccountAddressVerifyButton {
                    objectName: "account_address_verify_" + line.index
                    address: line.email
                }
            }
        }
        DetailsText {
            Layout.fillWidth: true
            text: ""
            shown: false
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
            onClicked: ServiceAccountGlobal.open_account_page(AccountPage.MyAccount)
        }
        // The address block: an empty caption, the card, an empty note; none
        // of the three adds room of its own around the card.
        ColumnLayout {
            objectName: "account_addresses_block"
            Layout.fillWidth: true
            spacing: 0
            SettingsSection {
                Layout.fillWidth: true
                title: ""
            }
            Rectangle {
                objectName: "account_addresses_card"
                Layout.fillWidth: true
                Layout.preferredHeight: list.implicitHeight + 24
                radius: 12
                color: Palette.colors.surface
                border.width: 1
                border.color: Palette.colors.border_subtle
                // The rows stand 12 px in from every side of the card.
                Item {
                    x: 12
                    y: 12
                    width: Math.max(0, parent.width - 24)
                    height: Math.max(0, parent.height - 24)
                    clip: true
                    ColumnLayout {
                        id: list
                        width: parent.width
                        spacing: 0
                        Loader {
                            Layout.fillWidth: true
                            Layout.preferredHeight: item ? item.implicitHeight : 0
                            visible: active
                            active: root.count === 0
                            sourceComponent: AccountAddressesEmptyMark {}
                        }
                        Repeater {
                            model: root.rows
                            delegate: AccountAddressRow {}
                        }
                    }
                }
            }
            SettingsGroup {
                Layout.fillWidth: true
                note: ""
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
            active: ServiceAccountGlobal.verify_step === AddressVerifyStep.Code
            sourceComponent: Component { AddressVerificationCard {} }
        }
        SettingsStatusBadge {
            objectName: "account_address_message"
            Layout.fillWidth: true
            // It only ever tells what went wrong: in the alert red.
            alert: true
            text: ServiceAccountGlobal.address_invalid ? MakerTexts.invalid_address(Language.language)
                  : ServiceAccountGlobal.verify_error !== ""
                  ? SettingsStrings.auto_verification_failed(ServiceAccountGlobal.verify_error, Language.language)
                  : ServiceAccountGlobal.address_error
        }
    }
}
