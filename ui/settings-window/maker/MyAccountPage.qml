// My account: the key-restored notice or the reason the key could not
// be recovered, the account error line, then the
// account card: the rows that open the account's addresses, the
// password change and the mailing lists, the data export, the sign-out row with its
// confirmation and the deletion row.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Settings

Item {
    id: root
    objectName: "my_account_page"
    readonly property int result: ServiceAccountGlobal.export_result

    implicitHeight: column.implicitHeight
    // The lists row shows their number: read them each time the page opens.
    Component.onCompleted: ListsGlobal.load_lists()

    component NavRow: Item {
        id: nav
        property string title: ""
        property string description: ""
        signal clicked()
        Layout.fillWidth: true
        Layout.preferredHeight: 52
        Accessible.role: Accessible.Button
        Accessible.name: title
        Accessible.onPressAction: nav.clicked()
        Rectangle { anchors.fill: parent; color: touch.containsMouse ? Palette.colors.hover_background : "transparent" }
        SettingRow {
            x: 16
            width: parent.width - 56
            anchors.verticalCenter: parent.verticalCenter
            title: nav.title
            description: nav.description
        }
        Text {
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: "\u203a"
            font: Fonts.font("Nunito", 20, 400)
            color: Palette.colors.text_muted
            Accessible.ignored: true
        }
        MouseArea { id: touch; anchors.fill: parent; hoverEnabled: true; cursorShape: Qt.PointingHandCursor; onClicked: nav.clicked() }
    }
    component Divider: Rectangle { Layout.fillWidth: true; Layout.preferredHeight: 1; color: Palette.colors.border_subtle }

    ColumnLayout {
        id: column
        width: root.width
        spacing: 20
        SettingsStatusBadge {
            objectName: "account_restored_notice"
            visible: AccountSessionGlobal.account_notice === 1
            Layout.fillWidth: true
            text: visible ? MakerTexts.key_restored_notice(Language.language) : ""
        }
        // The key's backup could not be opened at sign-in: the reason.
        SettingsStatusBadge {
            objectName: "account_recovery_error_notice"
            visible: AccountSessionGlobal.account_notice === 2
            Layout.fillWidth: true
            alert: true
            text: visible ? AccountSessionGlobal.restore_error : ""
        }
        SettingsStatusBadge {
            objectName: "account_error_line"
            visible: text !== ""
            Layout.fillWidth: true
            alert: true
            text: AccountSessionGlobal.account_error
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0
            SettingsSection {
                Layout.fillWidth: true
                title: MakerTexts.my_account(Language.language)
            }
            Rectangle {
                objectName: "account_card"
                Layout.fillWidth: true
                Layout.preferredHeight: rows.implicitHeight + 2
                radius: 12
                color: Palette.colors.surface
                border.width: 1
                border.color: Palette.colors.border_subtle
                clip: true
                ColumnLayout {
                    id: rows
                    x: 1
                    y: 1
                    width: parent.width - 2
                    spacing: 0
                    NavRow {
                        objectName: "account_addresses_row"
                        title: MakerTexts.account_addresses(Language.language)
                        onClicked: ServiceAccountGlobal.open_account_page(1)
                    }
                    Divider {}
                    NavRow {
                        objectName: "account_password_row"
                        title: MakerTexts.password(Language.language)
                        onClicked: ServiceAccountGlobal.open_account_page(2)
                    }
                    Divider {}
                    NavRow {
                        objectName: "account_lists_row"
                        title: SettingsStrings.my_mailing_lists(Language.language)
                        // How many lists the last load found, once there is one.
                        description: ListsGlobal.lists_count > 0 ? String(ListsGlobal.lists_count) : ""
                        onClicked: ListsGlobal.open_lists_view()
                    }
                    Divider {}
                    RowLayout {
                        objectName: "account_export_row"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(64, export_text.implicitHeight + 24)
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        spacing: 12
                        SettingRow {
                            id: export_text
                            Layout.fillWidth: true
                            title: MakerTexts.export_title(Language.language)
                            description: root.result === 1 ? MakerTexts.export_done(Language.language)
                                         : root.result === 2 ? MakerTexts.export_failed(Language.language) + " " + ServiceAccountGlobal.export_error
                                         : MakerTexts.export_description(Language.language)
                        }
                        SettingsButton {
                            objectName: "account_export_button"
                            enabled: !ServiceAccountGlobal.export_running
                            text: "JSON"
                            Accessible.name: MakerTexts.export_button(Language.language)
                            onClicked: ServiceAccountGlobal.export_data()
                        }
                    }
                    Divider {}
                    RowLayout {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 52
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        spacing: 12
                        SettingRow {
                            objectName: "account_email_title"
                            Layout.fillWidth: true
                            title: AccountSessionGlobal.account_email
                        }
                        SettingsButton {
                            objectName: "sign_out_button"
                            text: MakerTexts.sign_out(Language.language)
                            onClicked: AccountSessionGlobal.sign_out_confirm_open = true
                        }
                    }
                    ColumnLayout {
                        objectName: "sign_out_confirm"
                        visible: AccountSessionGlobal.sign_out_confirm_open
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 4
                        Layout.bottomMargin: 16
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            text: MakerTexts.sign_out_title(Language.language)
                            textFormat: Text.PlainText
                            font: Fonts.font("Nunito", 13.5, 700)
                            color: Palette.colors.text_primary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        SettingsBodyText {
                            Layout.fillWidth: true
                            font_size: 13
                            color: Palette.colors.text_secondary
                            text: MakerTexts.sign_out_text(Language.language)
                        }
                        RowLayout {
                            spacing: 8
                            SettingsChoiceChip {
                                objectName: "sign_out_confirm_button"
                                text: MakerTexts.sign_out(Language.language)
                                onClicked: {
                                    AccountSessionGlobal.sign_out_confirm_open = false
                                    AccountSessionGlobal.sign_out()
                                }
                            }
                            SettingsButton {
                                objectName: "sign_out_cancel"
                                text: MakerTexts.cancel_label(Language.language)
                                onClicked: AccountSessionGlobal.sign_out_confirm_open = false
                            }
                            Item { Layout.fillWidth: true }
                        }
                    }
                    Divider {}
                    AccountDeleteRow { Layout.fillWidth: true }
                }
            }
        }
    }
}
