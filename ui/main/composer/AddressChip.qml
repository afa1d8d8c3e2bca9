// One recipient of a recipient row: the name or address with a round remove
// button; rose for an entry that is no valid address, blue with a newspaper
// pictogram and the subscriber count for the mailing list of a newsletter.
// A click elsewhere on the chip asks to edit it (`edit`): an address goes
// back into the row's input, a list opens its page.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property string text: ""
    property int subscriber_count: 0
    property bool invalid: false
    property bool is_list: false
    signal remove()
    signal edit()

    readonly property bool list_look: is_list && !invalid
    readonly property color text_color: invalid ? Palette.colors.danger_text
                                        : is_list ? Palette.colors.status_text_1 : Palette.colors.text_primary
    readonly property string description_text: {
        if (!is_list) return ""
        const n = Math.abs(Language.language - 1) < 1e-6 || Math.abs(Language.language - 2) < 1e-6
            ? Math.abs(subscriber_count - 1) < 1e-6
            : Math.abs(subscriber_count - 1) < 1e-6 || Math.abs(subscriber_count) < 1e-6
        const pattern = n ? ComposerViewTexts.list_subscriber_text(Language.language)
                          : ComposerViewTexts.list_subscribers_text(Language.language)
        return pattern.split("%1").join(String(subscriber_count))
    }
    readonly property string remove_label: (is_list ? ComposerViewTexts.remove_list_label(Language.language)
                                                    : ComposerViewTexts.remove_recipient_label(Language.language))
                                           .split("%1").join(text)
    readonly property real extra: is_list ? 24 + 24 : 8
    readonly property real chip_width: Math.min(220, metrics.advanceWidth + extra + 4 + 15 + 8)

    width: chip_width
    height: 24
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.description: description_text
    Accessible.onPressAction: root.edit()

    TextMetrics {
        id: metrics
        font: name_label.font
        text: root.text
    }
    Rectangle {
        anchors.fill: parent
        radius: 12
        border.width: 1
        border.color: root.invalid ? Palette.colors.chip_error_border
                      : root.is_list ? Palette.colors.accent_glow : Palette.colors.border_strong
        color: root.invalid ? Palette.colors.error_notice_background
               : root.is_list ? Palette.colors.selected_background : Palette.colors.subtle_background
    }
    // Under the remove button, which takes its own clicks.
    MouseArea {
        objectName: "chip_edit"
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: root.edit()
    }
    Row {
        x: 8
        width: root.width - 16
        height: 24
        spacing: 4
        Icon {
            visible: root.is_list
            y: 6
            size: root.is_list ? 12 : 0
            width: root.is_list ? 12 : 0
            source: "newspaper"
            tint: root.text_color
            Accessible.ignored: true
        }
        Text {
            id: name_label
            textFormat: Text.PlainText
            width: Math.max(0, parent.width - 19 - (root.is_list ? 16 + count_label.width + 4 : 0))
            height: 24
            text: root.text
            elide: Text.ElideRight
            maximumLineCount: 1
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 12.5 * 0.75
            color: root.text_color
            Accessible.role: Accessible.StaticText
            Accessible.name: root.text
        }
        Text {
            id: count_label
            textFormat: Text.PlainText
            visible: root.is_list
            width: root.is_list ? implicitWidth : 0
            height: 24
            text: String(root.subscriber_count)
            opacity: 0.75
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 11 * 0.75
            color: root.text_color
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.ignored: !root.is_list
        }
        Item {
            objectName: "chip_remove"
            y: 4.5
            width: 15
            height: 15
            Accessible.role: Accessible.Button
            Accessible.name: root.remove_label
            Accessible.onPressAction: root.remove()
            Rectangle {
                anchors.fill: parent
                radius: 7.5
                color: remove_touch.containsMouse ? Palette.colors.chip_remove_hover : "transparent"
            }
            Icon {
                x: 2
                y: 2
                size: 11
                source: "close"
                tint: root.text_color
                Accessible.ignored: true
            }
            MouseArea {
                id: remove_touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.remove()
            }
        }
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.edit()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 12 }
    }
}
