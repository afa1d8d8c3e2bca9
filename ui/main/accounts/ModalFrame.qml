// The frame the accounts page and the sign-in repair share: a dimmed
// backdrop over the whole window, a centred card with its shadow, the
// heading, a scrolling body and the action row. The card grows with its
// content until 16 px remain above and below; the body then scrolls.
// The frame takes the keyboard as it opens: Escape goes back one page of
// the frame's own (`escape_step`), or else counts as a click on the
// backdrop, and no key typed in it reaches the window behind (the list's
// search field, the single-key shortcuts).
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalScope {
    id: frame
    property real max_card_width: 520
    property string title: ""
    property string subtitle: ""
    property string primary_text: ""
    property bool primary_enabled: true
    property string secondary_text: ""
    property string name_prefix: "accounts"
    default property alias body: column.data
    readonly property real card_width: Math.min(width - 32, max_card_width)
    readonly property real column_width: card_width - 40
    signal backdrop_clicked()
    // A page shown over another inside the frame goes back to it on Escape:
    // this answers true when it stepped back; otherwise Escape counts as a
    // click on the backdrop.
    property var escape_step: null
    signal primary_clicked()
    signal secondary_clicked()

    onEscape_pressed: if (!(frame.escape_step && frame.escape_step())) frame.backdrop_clicked()

    Rectangle {
        objectName: frame.name_prefix + "_backdrop"
        anchors.fill: parent
        color: Palette.colors.dialog_backdrop
        MouseArea {
            objectName: frame.name_prefix + "_backdrop_area"
            anchors.fill: parent
            onClicked: frame.backdrop_clicked()
        }
    }
    Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 14
        blur: 24
        color: Palette.colors.dialog_shadow
    }
    Rectangle {
        id: card
        objectName: frame.name_prefix + "_card"
        width: frame.card_width
        readonly property real natural: heading.implicitHeight + column.implicitHeight + actions.implicitHeight + 68
        height: Math.min(frame.height - 32, isNaN(natural) ? frame.height - 32 : natural)
        x: (frame.width - width) / 2
        y: (frame.height - height) / 2
        radius: 14
        color: Palette.colors.surface
        // Clicks on the card never reach the backdrop.
        MouseArea { anchors.fill: parent }

        PageHeading {
            id: heading
            objectName: frame.name_prefix + "_heading"
            x: 20
            y: 20
            width: frame.column_width
            title: frame.title
            subtitle: frame.subtitle
        }
        Flickable {
            id: scroller
            objectName: frame.name_prefix + "_scroll"
            x: 20
            y: heading.y + heading.height + 14
            width: Math.max(frame.column_width, 50)
            height: Math.max(50, card.height - 40 - 28 - heading.height - actions.height)
            contentWidth: width
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height
            Column {
                id: column
                // Centred in a scroll area kept wider than a narrow column.
                x: (scroller.width - width) / 2
                width: frame.column_width
                spacing: 12
            }
        }
        ThinScrollBar {
            objectName: frame.name_prefix + "_scroll_bar"
            view: scroller
            x: scroller.x + scroller.width - width
        }
        ActionRow {
            id: actions
            objectName: frame.name_prefix + "_actions"
            x: 20
            y: card.height - 20 - height
            width: frame.column_width
            primary_text: frame.primary_text
            primary_enabled: frame.primary_enabled
            secondary_text: frame.secondary_text
            onPrimary_clicked: frame.primary_clicked()
            onSecondary_clicked: frame.secondary_clicked()
        }
    }
}
