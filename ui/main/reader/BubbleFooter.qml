// The strip under the bubble of a message the user sent: a status line
// against the right edge (the delivery pill and the read mark), the
// delivery reports' lines while they are unfolded, and the pencil. A row
// with nothing to say takes no height at all.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "bubble_footer"
    property var status: ({})
    property int status_index: 0
    property real item_width: 0
    property real text_area_width: 400

    readonly property int count: status && status.count !== undefined ? status.count : 0
    readonly property string mark: status && status.mark !== undefined ? status.mark : ""
    readonly property bool has_pill: count > 0
    readonly property bool has_mark: mark !== ""
    readonly property bool has_note: count > 0 && !!status.show_note
    readonly property bool has_edit: !!(status && status.can_edit)
    // The pencil alone still shows: a refused address can be fixed before
    // any report came back.
    readonly property bool footer_visible: has_pill || has_mark || has_edit
    readonly property real line_height: has_pill || has_mark ? 22 : 0
    // The note is laid out at its own width; its cell asks 8 px more.
    readonly property real note_width: Math.min(text_area_width - 16, 480)
    readonly property real note_height: note_loader.item ? note_loader.item.implicitHeight : 0
    readonly property real edit_y: line_height + (has_note ? 4 + note_height : 0) + (line_height > 0 ? 4 : 0)
    readonly property real column_height: has_edit ? edit_y + 26 : line_height + (has_note ? 4 + note_height : 0)
    // The 4 px over the rows stay under the last one.
    readonly property real footer_height: footer_visible ? column_height + 4 : 0

    width: item_width
    height: footer_height
    implicitHeight: footer_height
    Accessible.ignored: true

    Item {
        id: column
        width: root.item_width
        height: root.column_height
        visible: root.footer_visible

        Item {
            id: status_line
            width: root.item_width
            height: root.line_height
            Loader {
                id: pill_loader
                active: root.has_pill
                x: root.item_width - 8 - (root.has_mark ? 14 + 12 : 0) - (item ? item.width : 0)
                sourceComponent: BubbleStatusPill {
                    status: root.status
                    status_index: root.status_index
                }
            }
            Loader {
                id: mark_loader
                active: root.has_mark
                x: root.item_width - 8 - 14
                sourceComponent: BubbleReadMark {
                    mark: root.mark
                    entry_index: root.status_index
                }
            }
        }
        Loader {
            id: note_loader
            active: root.has_note
            y: 22 + 4
            x: Math.max(0, root.item_width - 8 - root.note_width)
            sourceComponent: BubbleNoteLine {
                note: root.status.note
                width: Math.max(0, root.note_width)
            }
        }
        Loader {
            active: root.has_edit
            y: root.edit_y
            x: Math.max(0, root.item_width - 8 - (item ? item.width : 0))
            // Against the right edge; in a row too narrow for its whole
            // label it starts at the left edge and its label is cut.
            sourceComponent: BubbleEditButton {
                status_index: root.status_index
                row_width: root.item_width
            }
        }
    }
}
