// A send that an earlier run cut off before the server answered: the
// sentence naming the message by its subject, whole on as many lines as it
// needs, and a close button. It stays until the user closes or clicks it;
// the application then puts the next such send's notice in its place.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "maybe_sent_banner"
    readonly property var notice: MailList.maybe_sent_notice
    readonly property bool shown: notice !== null && notice !== undefined && notice.kind !== 0
    readonly property string message: shown
        ? StatusTexts.status_message_text(notice.kind, notice.text, notice.detail, 0, "", Language.language) : ""
    implicitHeight: shown ? Math.max(42, label.implicitHeight + 20) : 0
    clip: true

    // The line stays in the stack while empty (0 high), so that the stack
    // keeps giving it its width; only its parts come and go. They are
    // placed by hand rather than by a layout: the text's height follows the
    // width it is given, and the line's height follows the text.
    Item {
        objectName: "maybe_sent_line"
        anchors.fill: parent
        visible: root.shown

        Rectangle {
            anchors.fill: parent
            color: Palette.colors.notice_tint
        }
        Rectangle {
            y: root.height - 1
            width: root.width
            height: 1
            color: Palette.colors.border_subtle
        }
        // A click anywhere on the line counts as seen, as the close button
        // does.
        MouseArea {
            objectName: "maybe_sent_touch"
            anchors.fill: parent
            onClicked: MailList.maybe_sent_seen()
        }
        Icon {
            x: 14
            y: 13
            source: "send"
            size: 15
            tint: Palette.colors.text_primary
        }
        Text {
            id: label
            objectName: "maybe_sent_text"
            textFormat: Text.PlainText
            x: 39
            y: 10
            width: Math.max(0, root.width - x - 10 - close.width - 10)
            wrapMode: Text.WordWrap
            text: root.message
            color: Palette.colors.text_primary
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SquareIconButton {
            id: close
            objectName: "maybe_sent_close"
            x: root.width - 10 - width
            y: 9
            size: 24
            icon_size: 14
            corner_radius: 4
            icon: "close"
            icon_color: Palette.colors.text_secondary
            accessible_label: SharedTexts.banner_close_label(Language.language)
            onClicked: MailList.maybe_sent_seen()
        }
    }
}
