// The full header of the opened message: its subject, then the sender's
// avatar, name and recipients, and the date.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: root
    property var entry
    readonly property int lang: K.Language.language
    spacing: 10

    // The subject without its "Re:" or "Fwd:", an arrow in front saying
    // which of the two it was.
    Row {
        width: parent.width
        spacing: 8
        Loader {
            active: K.Reader.open_message_reply_kind !== 0
            visible: active
            y: 3
            sourceComponent: Icon {
                objectName: "reader_subject_kind"
                size: 22
                name: K.Reader.open_message_reply_kind === 1 ? "reply" : "forward"
                tint: K.Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: K.Reader.open_message_reply_kind === 1 ? K.SharedTexts.subject_reply_tag_label(root.lang)
                                                                        : K.SharedTexts.subject_forward_tag_label(root.lang)
            }
        }
        Text {
            objectName: "reader_subject"
            width: parent.width - (K.Reader.open_message_reply_kind !== 0 ? 22 + parent.spacing : 0)
            text: K.Reader.open_subject !== "" ? K.Reader.open_subject : K.SharedTexts.list_no_subject_text(root.lang)
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }
    // What went wrong with the opened message (its load failed), under its
    // subject; the line wraps and keeps its orange in both themes.
    Loader {
        width: parent.width
        active: !!root.entry && root.entry.primary && K.Reader.open_message_notice.kind !== 0
        visible: active
        sourceComponent: Text {
            objectName: "reader_notice_line"
            readonly property var notice: K.Reader.open_message_notice
            text: K.SharedTexts.status_message_text(notice.kind, notice.text, notice.detail, 0, "", root.lang)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 14
            color: K.Palette.colors.reader_notice_text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Item {
        width: parent.width
        height: 40
        Avatar {
            id: avatar
            size: 36
            initials: root.entry ? root.entry.avatar_text : ""
            color: root.entry ? root.entry.avatar_color : K.Palette.colors.accent_fixed
            anchors.verticalCenter: parent.verticalCenter
        }
        Column {
            x: avatar.width + 12
            width: parent.width - x - date_text.width - actions.width - 16
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "reader_from"
                width: parent.width
                text: root.entry ? (root.entry.from_me ? K.SharedTexts.me_label(root.lang) : root.entry.from_name) : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: K.Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                width: parent.width
                visible: text !== ""
                text: root.entry && root.entry.to_text !== ""
                      ? K.SharedTexts.to_field_label(root.lang) + " " + root.entry.to_text : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
        }
        SquareIconButton {
            id: actions
            objectName: "reader_message_actions"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            size: 32
            icon: "more_horizontal"
            icon_color: K.Palette.colors.text_secondary
            accessible_label: K.SharedTexts.message_actions_label(root.lang)
            onClicked: {
                // The pane hosts the menu above every card.
                let pane = root.parent
                while (pane && pane.objectName !== "reader_view")
                    pane = pane.parent
                if (pane)
                    pane.open_menu(root.entry, actions)
            }
        }
        Text {
            id: date_text
            anchors.right: actions.left
            anchors.rightMargin: 4
            anchors.top: parent.top
            text: root.entry ? root.entry.date_text : ""
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
