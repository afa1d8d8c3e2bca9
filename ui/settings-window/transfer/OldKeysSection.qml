// The old account keys this device keeps to open transfers sent before a
// replacement: a count, one sentence, one card per key and the failure of
// the last erase.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "old_keys_section"
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 6
        Text {
            objectName: "old_keys_heading"
            Layout.fillWidth: true
            text: AccountKeyTexts.old_keys_heading(Language.language)
                      .arg(ServiceAccountGlobal.old_keys ? ServiceAccountGlobal.old_keys.count : 0)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 13, 600)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsBodyText {
            objectName: "old_keys_text"
            Layout.fillWidth: true
            font_size: 12.5
            color: Palette.colors.text_muted
            text: AccountKeyTexts.old_keys_text(Language.language)
        }
        Repeater {
            model: ServiceAccountGlobal.old_keys
            delegate: OldKeyRow {
                Layout.fillWidth: true
                width: column.width
            }
        }
        SettingsStatusBadge {
            objectName: "old_key_erase_error"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            alert: true
            text: ServiceAccountGlobal.old_key_erase_error
        }
    }
}
