// A message shown alone: its content (the full header and, 12 px below it,
// its notices, banners and body) and, 12 px below that, its transfer
// packages and files, one above the other over the whole width, without a
// card or a line around or between them.
import QtQuick

Item {
    id: root
    objectName: "reader_card"
    property var entry
    property Flickable view
    // The reactions open over the message (the row raises itself meanwhile).
    property alias picker_open: reactions.picker_open

    implicitHeight: column.implicitHeight

    Accessible.role: Accessible.ListItem
    Accessible.name: entry ? entry.accessible_label : ""

    HoverHandler { id: hover }
    Column {
        id: column
        width: parent.width
        spacing: 12

        Column {
            objectName: "reader_card_message"
            width: parent.width
            spacing: 12

            MessageHeaderBlock {
                objectName: "reader_card_header"
                width: parent.width
                message: root.entry
            }
            MessagePartsColumn {
                objectName: "reader_card_content"
                width: parent.width
                message: root.entry
                view: root.view
                with_parts_panel: false
            }
        }
        MessagePartsPanel {
            objectName: "reader_card_parts"
            width: parent.width
            message: root.entry
            visible: has_parts
        }
    }
    CardReactions {
        id: reactions
        anchors.fill: parent
        z: 5
        entry: root.entry
        card_hovered: hover.hovered
    }
}
