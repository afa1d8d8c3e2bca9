// The "Advanced" section of the devices page: its header opens and closes
// the account key column below it. Everything the column shows lives in
// ServiceAccountGlobal, so closing and reopening shows the same state.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "account_key_section"
    implicitWidth: 560
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 10
        SettingsLinkRow {
            objectName: "account_key_header"
            Layout.fillWidth: true
            // No divider, though other lines of the card come before it.
            first: true
            opens_card: false
            // The card's last line while the column is closed: its hover
            // fill keeps to the card's rounded bottom corners.
            ends_card: !ServiceAccountGlobal.key_advanced_open
            title: AccountKeyTexts.advanced_title(Language.language)
            onClicked: ServiceAccountGlobal.key_advanced_open = !ServiceAccountGlobal.key_advanced_open
        }
        Loader {
            objectName: "account_key_details_slot"
            Layout.fillWidth: true
            active: ServiceAccountGlobal.key_advanced_open
            visible: active
            sourceComponent: AccountKeyDetails { width: root.width }
        }
    }
}
