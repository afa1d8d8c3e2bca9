// The inbox groups of the "Inboxes" box, one row each in model order. With
// the box open every row shows; collapsed, only the row of the group being
// shown stays, in its place. A hidden row takes no room. A click shows the
// group (again, if it is shown already).
import Kelvaran.Globals
import QtQuick

Repeater {
    id: root
    property real row_width: 0

    model: InboxGroups.group_rows
    delegate: Item {
        id: group_slot
        required property var row
        required property int index
        // This slot's entry of the group model.
        readonly property var group: row
        readonly property bool current: MailList.group_view && InboxGroups.current_group_id === group.id
        readonly property bool shown: MailList.sidebar_boxes_open || current
        width: root.row_width
        height: shown ? 37 : 0
        visible: shown
        InboxGroupRow {
            objectName: "group_row_" + group_slot.index
            width: root.row_width
            group: group_slot.group
            selected: group_slot.current
            onClicked: InboxGroups.select_group(group_slot.group.id)
        }
    }
}
