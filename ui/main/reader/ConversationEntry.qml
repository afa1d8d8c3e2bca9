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
    // The bubble's shift and narrowing.
    readonly property real bubble_offset: bubble ? 48 : 0
    // The card column's horizontal limits: its sections' combined (the
    // largest minimum, the smallest maximum, never under the minimum). A
    // section that states none leaves the width free.
    function limit_of(section, name, free) {
        return section && section[name] !== undefined ? section[name] : free
    }
    readonly property real column_minimum_width: Math.max(0, limit_of(toggle_section.item, "minimum_width", 0),
                                                          limit_of(content_section.item, "minimum_width", 0),
                                                          limit_of(parts_section.item, "minimum_width", 0))
    readonly property real column_maximum_width: Math.max(column_minimum_width,
                                                          Math.min(limit_of(toggle_section.item, "maximum_width", Infinity),
                                                                   limit_of(content_section.item, "maximum_width", Infinity),
                                                                   limit_of(parts_section.item, "maximum_width", Infinity)))
    readonly property real card_width: Math.min(column_maximum_width,
                                                Math.max(column_minimum_width, Math.max(0, width - bubble_offset)))
    // What the entry asks of the conversation's row across: the card
    // column's limits, with the bubble's 48 px.
    readonly property real minimum_width: column_minimum_width + bubble_offset
    readonly property real maximum_width: column_maximum_width + bubble_offset
    implicitWidth: card_width + bubble_offset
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
                id: toggle_section
                active: root.bubble
                width: parent.width
                sourceComponent: MessageCollapseToggle {
                    entry: root.entry
                }
            }
            Loader {
                id: content_section
                active: root.full_view
                width: parent.width
                sourceComponent: Item {
                    implicitHeight: header.implicitHeight + 12
                    // The header's limits and its 16 px on either side.
                    readonly property real minimum_width: header.minimum_width + 32
                    readonly property real maximum_width: header.maximum_width + 32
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
                id: parts_section
                active: root.expanded
                width: parent.width
                sourceComponent: Item {
                    implicitHeight: body.implicitHeight + 6
                    // The panel states no limits across: its pads alone.
                    readonly property real minimum_width: 2 * root.pad
                    readonly property real maximum_width: Infinity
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
