// The reply actions of the reader's top bar: reply, reply all and forward,
// or a single "Resume" while a draft for the open message is in progress.
// The keys r, a and f are the window's; the labels only name them.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

RowLayout {
    id: root
    objectName: "reader_toolbar"
    readonly property int lang: K.Language.language
    // Resume while a reply to the open message is in progress, and for a
    // message of the drafts folder, which is taken up rather than answered.
    readonly property bool resume_face: K.Composer.has_reply_draft || K.Composer.has_draft_to_resume
    spacing: 2

    // A 36 px square of the row for one of the three answers, there only
    // while no draft is resumed in their place.
    component ReplyButtonSlot: Loader {
        active: !root.resume_face
        visible: active
        Layout.minimumWidth: 36
        Layout.maximumWidth: 36
        Layout.preferredWidth: 36
        Layout.minimumHeight: 36
        Layout.maximumHeight: 36
        Layout.preferredHeight: 36
        Layout.alignment: Qt.AlignVCenter
    }

    Loader {
        active: root.resume_face
        visible: active
        Layout.preferredWidth: item ? item.implicitWidth : 0
        Layout.minimumHeight: 32
        Layout.maximumHeight: 32
        Layout.alignment: Qt.AlignVCenter
        sourceComponent: PushButton {
            objectName: "reader_resume"
            height: 32
            kind: PushButton.Primary
            caption_announced: true
            icon: "pen_line"
            label: K.SharedTexts.resume_label(root.lang)
            onClicked: K.Composer.resume_draft_clicked()
        }
    }
    ReplyButtonSlot {
        sourceComponent: SquareIconButton {
            objectName: "reader_reply"
            icon: "reply"
            accessible_label: K.SharedTexts.reply_label(root.lang) + " (r)"
            onClicked: K.Composer.reply_clicked()
        }
    }
    ReplyButtonSlot {
        sourceComponent: SquareIconButton {
            objectName: "reader_reply_all"
            icon: "reply_all"
            accessible_label: K.SharedTexts.reply_all_label(root.lang) + " (a)"
            onClicked: K.Composer.reply_all_clicked()
        }
    }
    ReplyButtonSlot {
        sourceComponent: SquareIconButton {
            objectName: "reader_forward"
            icon: "forward"
            accessible_label: K.SharedTexts.forward_label(root.lang) + " (f)"
            onClicked: K.Composer.forward_clicked()
        }
    }
}
