// An expanded message of a conversation of several messages: a rounded
// card. The opened message spans the width with its full header; every
// other message is a bubble 48 px narrower under its one-line header,
// pushed right and tinted when the user sent it, with what is known of its
// delivery and reading under it.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: root
    objectName: "reader_card"
    property var entry
    property Flickable view
    readonly property bool full_view: entry ? entry.full_view : false
    readonly property bool accented: entry ? entry.accented : false
    readonly property bool expanded: entry ? entry.expanded : false
    readonly property bool bubble: !full_view
    readonly property real card_width: bubble ? Math.max(0, width - 48) : width
    readonly property real pad: full_view ? 16 : 12
    // The reactions open over the card (the row raises itself meanwhile).
    property alias picker_open: reactions.picker_open

    implicitHeight: card.height + (footer.item ? footer.item.footer_height : 0)

    Accessible.role: Accessible.ListItem
    Accessible.name: entry ? entry.accessible_label : ""

    Rectangle {
        id: card
        objectName: "reader_bubble"
        x: root.accented && root.bubble ? 48 : 0
        width: root.card_width
        height: column.height + (root.expanded ? 12 : 0)
        radius: 16
        border.width: 1
        color: root.accented && root.bubble ? K.Palette.colors.selected_background : K.Palette.colors.surface
        border.color: root.accented ? K.Palette.colors.accent_border : K.Palette.colors.border_subtle

        HoverHandler { id: card_hover }
        Column {
            id: column
            width: parent.width
            Loader {
                active: root.bubble
                width: parent.width
                sourceComponent: MessageCollapseToggle {
                    entry: root.entry
                }
            }
            Loader {
                active: root.full_view
                width: parent.width
                sourceComponent: Item {
                    implicitHeight: header.implicitHeight + 12
                    MessageHeaderBlock {
                        id: header
                        objectName: "reader_bubble_header"
                        x: 16
                        y: 12
                        width: parent.width - 32
                        message: root.entry
                    }
                }
            }
            Loader {
                active: root.expanded
                width: parent.width
                sourceComponent: Item {
                    implicitHeight: body.implicitHeight + 6
                    MessagePartsColumn {
                        id: body
                        objectName: "reader_bubble_content"
                        x: root.pad
                        y: 6
                        width: parent.width - 2 * root.pad
                        message: root.entry
                        view: root.view
                    }
                }
            }
        }
        CardReactions {
            id: reactions
            anchors.fill: parent
            z: 5
            entry: root.entry
            card_hovered: card_hover.hovered
        }
    }
    Loader {
        id: footer
        active: root.accented && root.bubble
        y: card.height
        width: root.width
        sourceComponent: BubbleFooter {
            status: root.entry.status
            status_index: root.entry.status_index
            item_width: root.width
            text_area_width: K.Reader.bubble_text_width
        }
    }
}
