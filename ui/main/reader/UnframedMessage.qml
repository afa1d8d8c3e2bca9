// A message shown alone: its content (the full header and, 12 px below it,
// its notices, banners and body) and, 12 px below that, the panel of its
// transfer packages and files (empty without any), one above the other
// over the whole width, without a card or a line around or between them.
import QtQuick

Item {
    id: root
    objectName: "reader_card"
    property var entry
    property Flickable view
    // The reactions open over the message (the row raises itself meanwhile).
    property alias picker_open: reactions.picker_open

    implicitHeight: parts.y + parts.height

    Accessible.role: Accessible.ListItem
    Accessible.name: entry ? entry.accessible_label : ""

    HoverHandler { id: hover }
    Column {
        id: content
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
    // Always in place, 12 px under the content, and 0 px high for a message
    // without files: the message ends 12 px under its content either way.
    MessagePartsPanel {
        id: parts
        objectName: "reader_card_parts"
        y: content.height + 12
        width: parent.width
        message: root.entry
    }
    CardReactions {
        id: reactions
        anchors.fill: parent
        z: 5
        entry: root.entry
        card_hovered: hover.hovered
    }
}
