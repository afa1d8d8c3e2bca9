// "Your lists": the caption, then a rounded box with one row per list in
// the order the service gave them.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets
import QtQuick.Layouts

ColumnLayout {
    id: root
    property int count: ListsGlobal.lists ? ListsGlobal.lists.count : 0
    objectName: "lists_chooser"
    spacing: 0
    SettingsSection {
        Layout.fillWidth: true
        title: ListsTexts.chooser_caption(Language.language)
    }
    Rectangle {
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
            Repeater {
                model: ListsGlobal.lists
                delegate: ListChooserRow { row_count: root.count }
            }
        }
    }
    // The block's note place, empty here: it takes no room.
    SettingsGroup {
        objectName: "lists_chooser_group"
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
    }
}
