// The keyboard shortcuts of the list and the reader, in a card over a
// dimmed window; a click on the veil or the close button closes it, and so
// do Escape and "?". The card takes the keyboard as it opens: Tab reaches
// its close button and nothing behind the veil; the keys it leaves go on
// to the window's key handling, which takes them while the card shows.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "shortcuts_dialog"
    readonly property real card_width: Math.min(width - 48, 448)
    readonly property real card_height: Math.min(height - 48, 540)

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.tour_backdrop
    }
    MouseArea {
        objectName: "shortcuts_veil"
        anchors.fill: parent
        onClicked: MailList.shortcuts_open = false
    }
    Shadow {
        x: card.x
        y: card.y
        width: card.width
        height: card.height
        radius: 16
        blur: 30
        color: Palette.colors.tour_shadow
    }
    ModalScope {
        id: card
        objectName: "shortcuts_card"
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        width: root.card_width
        height: root.card_height
        holds_keys: false
        onEscape_pressed: MailList.shortcuts_open = false
        Accessible.role: Accessible.Dialog
        Accessible.name: title.text
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_subtle
        }

        MouseArea { anchors.fill: parent }

        // The card's column, with the content's scroll bar beside it in the
        // same place.
        Item {
            x: 24
            y: 24
            width: Math.max(root.card_width - 48, 50)
            height: Math.max(0, root.card_height - 48)
            ColumnLayout {
                anchors.fill: parent
                spacing: 12
                RowLayout {
                    objectName: "shortcuts_header"
                    Layout.preferredWidth: root.card_width - 48
                    Layout.preferredHeight: Math.max(title.implicitHeight, 32)
                    spacing: 0
                    Text {
                        id: title
                        objectName: "shortcuts_title"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        text: SharedTexts.keyboard_shortcuts_label(Language.language)
                        color: Palette.colors.text_primary
                        font.pixelSize: 17
                        font.weight: 800
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    // A 32-px close button in a cell of its own size.
                    SquareIconButton {
                        id: close_button
                        objectName: "shortcuts_close"
                        size: 32
                        icon: "close"
                        Layout.preferredWidth: size
                        Layout.minimumWidth: size
                        Layout.maximumWidth: size
                        Layout.preferredHeight: size
                        accessible_label: SharedTexts.panel_close_label(Language.language)
                        onClicked: MailList.shortcuts_open = false
                    }
                }
                Flickable {
                    id: scroller
                    objectName: "shortcuts_scroll"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 50
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    readonly property real availableWidth: width - (contentHeight > height ? 14 : 0)
                    contentWidth: availableWidth
                    contentHeight: list.implicitHeight
                    Column {
                        id: list
                        width: scroller.availableWidth
                        spacing: 7
                        Repeater {
                            model: ShortcutHelp.shortcut_rows
                            ShortcutLine {
                                required property int index
                                required property string label
                                required property var keys
                                objectName: "shortcut_row_" + index
                                width: list.width
                                description: label
                                key_labels: keys
                                or_read: true
                            }
                        }
                    }
                }
            }
            // Shown while the rows do not fit; dragging it scrolls them.
            ThinScrollBar {
                objectName: "shortcuts_scroll_bar"
                view: scroller
                x: scroller.x + scroller.width - 8
            }
        }
    }
}
