// The repository was added: which suite, and that the ordinary upgrade
// now updates the program too; a close button.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

RowLayout {
    id: root
    objectName: "apt_added_notice"
    spacing: 8
    Item { Layout.preferredWidth: 4 }
    Icon {
        source: "package_check"
        size: 15
        tint: Palette.colors.apt_text
        Layout.alignment: Qt.AlignVCenter
    }
    Text {
        objectName: "apt_added_text"
        textFormat: Text.PlainText
        Layout.fillWidth: true
        Layout.fillHeight: true
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: DesktopTexts.apt_added_lead(Language.language) + AptSource.apt_suite_text
              + DesktopTexts.apt_added_mid(Language.language) + DesktopTexts.apt_upgrade_command(Language.language)
              + DesktopTexts.apt_added_tail(Language.language)
        color: Palette.colors.apt_text
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    SquareIconButton {
        objectName: "apt_added_close"
        size: 24
        icon_size: 14
        corner_radius: 4
        icon: "close"
        icon_color: Palette.colors.apt_text
        hover_color: Palette.colors.apt_hover
        accessible_label: SharedTexts.banner_close_label(Language.language)
        Layout.alignment: Qt.AlignVCenter
        onClicked: AptSource.dismiss()
    }
    Item { Layout.preferredWidth: 0 }
}
