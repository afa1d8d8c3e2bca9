// The bar above the opened message: archive, delete, read state and star
// for the message, then the reply actions (reply, reply all, forward, or
// "Resume" while a reply to it is being written) and the quick replies,
// and the More menu at the bar's right end.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "reader_top_bar"
    readonly property int lang: K.Language.language
    // The open message's marks, as the window holds them.
    property bool open_message_unread: false
    property bool open_message_starred: false
    implicitHeight: 52
    // The chevron beside the reply actions asks for the quick replies menu
    // under itself.
    signal quick_replies_requested(Item button)
    // The More button asks for the reader menu under itself.
    signal more_requested(Item button)
    // The four actions on the open message hand the keyboard back to the
    // main view before they act: its keys then follow the next message, even
    // after a click in this one's text took them.
    signal focus_main_view()

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: K.Palette.colors.border_subtle
    }
    RowLayout {
        x: 12
        width: parent.width - 24
        height: parent.height
        spacing: 2
        SquareIconButton {
            objectName: "reader_archive"
            icon: "archive"
            accessible_label: K.SharedTexts.reader_archive_label(root.lang) + " (e)"
            onClicked: {
                root.focus_main_view()
                K.Reader.reader_action("archive")
            }
        }
        SquareIconButton {
            objectName: "reader_delete"
            icon: "trash"
            accessible_label: (K.Reader.delete_is_permanent ? K.SharedTexts.reader_delete_permanently_label(root.lang)
                                                         : K.SharedTexts.reader_delete_label(root.lang)) + " (#)"
            onClicked: {
                root.focus_main_view()
                K.Reader.reader_action("delete")
            }
        }
        SquareIconButton {
            objectName: "reader_read_state"
            icon: root.open_message_unread ? "mail_open" : "mail"
            accessible_label: (root.open_message_unread ? K.SharedTexts.mark_read_label(root.lang)
                                                        : K.SharedTexts.mark_unread_label(root.lang)) + " (u)"
            onClicked: {
                root.focus_main_view()
                K.Reader.reader_action("unread")
            }
        }
        SquareIconButton {
            objectName: "reader_star"
            icon: "star"
            icon_color: root.open_message_starred ? K.Palette.colors.reader_star_set : K.Palette.colors.text_primary
            accessible_label: (root.open_message_starred ? K.SharedTexts.unstar_label(root.lang)
                                                         : K.SharedTexts.star_label(root.lang)) + " (s)"
            onClicked: {
                root.focus_main_view()
                K.Reader.reader_action("star")
            }
        }
        // The bar's full 52 px from its top; its buttons stand centred in
        // it (36 px square, 32 for Resume).
        ReaderToolbar {
            Layout.minimumHeight: 52
            Layout.maximumHeight: 52
        }
        // Made only while the open message can be answered: a draft taken
        // up again offers no other ways to reply.
        Repeater {
            model: K.Composer.has_draft_to_resume ? 0 : 1
            delegate: SquareIconButton {
                id: more_ways
                objectName: "reader_more_ways_to_reply"
                size: 24
                icon: "chevron_down"
                accessible_label: K.ReplyTexts.more_ways_to_reply_label(root.lang)
                onClicked: {
                    K.Reader.prepare_quick_replies()
                    root.quick_replies_requested(more_ways)
                }
            }
        }
        // Pushes More to the right end; it takes the chevron's width while
        // the chevron is not made.
        Item { Layout.fillWidth: true }
        // The reader's More menu opens under this button, right-aligned.
        SquareIconButton {
            id: more
            objectName: "reader_more"
            icon: "more_horizontal"
            accessible_label: K.ActionTexts.more_button_label(root.lang)
            onClicked: root.more_requested(more)
        }
    }
}
