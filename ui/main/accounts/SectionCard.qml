// The rounded card in which the address editor groups the rows of one
// topic: an optional caption above, the bordered box, an optional footnote
// below. Rows are stacked in declaration order, each given at least 52 px,
// across the whole width of the box, and cut to its rounded shape; a row
// that is not visible takes no room, so a card without rows is a 2 px strip.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: card
    property string title: ""
    property string footnote: ""
    // What lies around the box; the corners outside its rounded shape are
    // painted with it so that rows never show past the curve. The cards sit
    // on the accounts page's card, which is the surface colour.
    property color outside_color: Palette.colors.surface
    default property alias rows: stack.data

    // The top of each row in the box (-1 for a row that takes no room), and
    // the rows' total height as the last entry. A row asks for its implicit
    // height and is given at least 52 px, whatever it asked for.
    readonly property var row_tops: {
        const tops = []
        let y = 0
        for (let i = 0; i < stack.children.length; ++i) {
            const row = stack.children[i]
            if (!row.visible) {
                tops.push(-1)
                continue
            }
            tops.push(y)
            y += row_height(row)
        }
        tops.push(y)
        return tops
    }
    readonly property real rows_height: row_tops[row_tops.length - 1]
    function row_height(row) { return Math.max(52, Math.max(0, row.implicitHeight)) }
    // The card places and sizes its rows: each one the box's width and the
    // height it was given.
    onRow_topsChanged: {
        for (let i = 0; i < stack.children.length && i < row_tops.length - 1; ++i) {
            const row = stack.children[i]
            if (row_tops[i] < 0) continue
            row.y = row_tops[i]
            row.width = Qt.binding(function() { return stack.width })
            row.height = Qt.binding(function() { return card.row_height(row) })
        }
    }

    implicitHeight: caption.height + box.height + note.height
    height: implicitHeight

    Item {
        id: caption
        objectName: "section_card_title"
        width: card.width
        height: card.title !== "" ? caption_text.implicitHeight + 8 : 0
        visible: card.title !== ""
        Text {
            id: caption_text
            textFormat: Text.PlainText
            width: parent.width
            text: card.title
            elide: Text.ElideRight
            font.pointSize: 11.5 * 0.75
            font.weight: Font.Bold
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Rectangle {
        id: box
        objectName: "section_card_box"
        y: caption.height
        width: card.width
        height: card.rows_height + 2
        radius: 12
        color: Palette.colors.surface
        Item {
            id: clipper
            y: 1
            width: parent.width
            height: card.rows_height
            clip: true
            Item {
                id: stack
                width: parent.width
                height: card.rows_height
            }
        }
        Item {
            anchors.fill: parent
            clip: true
            // A ring whose inner edge is the box's rounded outline.
            Rectangle {
                x: -12
                y: -12
                width: parent.width + 24
                height: parent.height + 24
                radius: 24
                color: "transparent"
                border.width: 12
                border.color: card.outside_color
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: Palette.colors.border_subtle
        }
    }
    GroupFootnote {
        id: note
        objectName: "section_card_footnote"
        y: box.y + box.height
        width: card.width
        text: card.footnote
    }
}
