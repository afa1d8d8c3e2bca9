// The modal card of the inbox-group dialogs over a dimmed backdrop: a
// heading, a scrolling body and an action row, centred and at most the
// given width. A click on the backdrop asks to go back, and so does Escape:
// the card takes the keyboard as it opens (unless a field of it already
// did), and no key typed in it reaches the window behind.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalScope {
    id: root
    property real max_width: 448
    property string title: ""
    property string primary_text: ""
    property bool primary_destructive: false
    property string secondary_text: ""
    default property alias body: body_column.data
    signal backdrop_clicked()
    signal primary_clicked()
    signal secondary_clicked()

    onEscape_pressed: root.backdrop_clicked()

    readonly property real card_width: Math.min(width - 32, max_width)
    readonly property real natural_height: heading.height + body_column.height + actions.height + 68

    Rectangle {
        objectName: "backdrop"
        anchors.fill: parent
        color: Palette.colors.dialog_backdrop
        MouseArea {
            anchors.fill: parent
            onClicked: root.backdrop_clicked()
        }
    }
    Item {
        id: card
        objectName: "dialog_card"
        width: root.card_width
        height: Math.min(root.height - 32, root.natural_height)
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        Shadow {
            y: 8
            width: parent.width
            height: parent.height
            radius: 14
            blur: 24
            color: Palette.colors.dialog_shadow
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Palette.colors.surface
        }
        MouseArea { anchors.fill: parent }
        PageHeading {
            id: heading
            x: 20
            y: 20
            width: root.card_width - 40
            title: root.title
        }
        Flickable {
            id: body_scroll
            x: 20
            y: heading.y + heading.height + 14
            width: Math.max(root.card_width - 40, 50)
            height: Math.max(50, card.height - heading.height - actions.height - 68)
            contentHeight: body_column.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Column {
                id: body_column
                width: root.card_width - 50
                spacing: 12
            }
        }
        ThinScrollBar {
            objectName: "dialog_scroll_bar"
            view: body_scroll
            x: body_scroll.x + body_scroll.width - width
        }
        ActionRow {
            id: actions
            x: 20
            y: card.height - 20 - height
            width: root.card_width - 40
            primary_text: root.primary_text
            primary_destructive: root.primary_destructive
            secondary_text: root.secondary_text
            onPrimary_clicked: root.primary_clicked()
            onSecondary_clicked: root.secondary_clicked()
        }
    }
}
