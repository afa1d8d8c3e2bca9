// The help page's line naming the first-run tour, with a button at its
// right end that replays it in the main window.
import Kelvaran.Globals
import QtQuick

Item {
    id: root

    // The button slot keeps the button's own width, at least 40 px; the
    // label block takes the rest and gives way first in a narrow row.
    readonly property real slot_preferred: Math.max(40, Math.max(button.implicitWidth, 0))
    readonly property real slot_width: Math.max(40, Math.min(slot_preferred, width - 44))

    implicitWidth: 16 + row.implicitWidth + 12 + slot_preferred + 16
    implicitHeight: Math.max(row.implicitHeight, 32) + 16

    SettingRow {
        id: row
        objectName: "tour_row_label"
        x: 16
        y: 8
        width: Math.max(0, root.width - 44 - root.slot_width)
        height: root.height - 16
        // A row squeezed below its title cuts it rather than draw over the
        // button.
        clip: true
        title: SettingsStrings.tour_row_title(Language.language)
    }
    Item {
        id: slot
        objectName: "tour_row_slot"
        x: row.x + row.width + 12
        y: 8
        width: root.slot_width
        height: root.height - 16
        SettingsButton {
            id: button
            objectName: "tour_row_button"
            width: Math.max(40, Math.min(Math.max(implicitWidth, 0), slot.width))
            x: Math.max(0, slot.width - width)
            y: 0
            clip: true
            text: SettingsStrings.replay_tour_button(Language.language)
            icon: "sparkles"
            onClicked: SettingsEvents.replay_tour()
        }
    }
}
