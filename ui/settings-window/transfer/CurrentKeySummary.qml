// The account key held on this device: its short fingerprint beside the
// key's kind, then each address of the account, ticked when the key
// covers it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "current_key_summary"
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 6
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(fingerprint.implicitHeight, 20)
            spacing: 8
            Text {
                id: fingerprint
                objectName: "account_key_fingerprint"
                Layout.alignment: Qt.AlignVCenter
                visible: text !== ""
                text: ServiceAccountGlobal.key_fingerprint
                textFormat: Text.PlainText
                font: Fonts.font(Fonts.mono_family, 12.5, 400)
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            SettingsPill {
                objectName: "hybrid_pill"
                Layout.alignment: Qt.AlignTop
                positive: true
                text: AccountKeyTexts.hybrid_pill(Language.language)
            }
            Item { Layout.fillWidth: true }
        }
        Repeater {
            model: ServiceAccountGlobal.account_key_addresses
            delegate: Text {
                required property string address
                required property bool covered
                objectName: "key_address_row"
                Layout.fillWidth: true
                text: (covered ? "\u2713 " : "\u2026 ") + address
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font("Nunito", 12.5, 400)
                color: covered ? Palette.colors.success_text : Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
