// One message of a digest: its subject and From line, and while unfolded a
// divider, its text and a Reply button. The header folds and unfolds it
// through the application; a contents line brings it into view.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K

Rectangle {
    id: root
    objectName: "digest_entry_card"
    property var entry
    property int entry_index: 0
    property int message_index: 0
    // The reader's scrolling list, moved to bring the card into view.
    property Flickable view
    readonly property int lang: K.Language.language
    readonly property bool expanded: entry ? entry.open : false
    readonly property string shown_subject: entry && entry.subject !== "" ? entry.subject
                                            : K.SharedTexts.list_no_subject_text(lang)

    implicitHeight: column.implicitHeight + 2
    radius: 12
    border.width: 1
    border.color: K.Palette.colors.border_subtle
    color: K.Palette.colors.surface

    component DigestEntryDivider: Rectangle {
        objectName: "digest_entry_divider"
        color: K.Palette.colors.border_subtle
    }

    // Puts the card's top 8 px below the top of the reader's visible area.
    function bring_into_view() {
        if (!view)
            return
        // The card's top in the scrolled view, 0 at the view's top edge.
        const card_y = root.mapToItem(view, 0, 0).y
        view.contentY = view.contentY + card_y - 8
    }

    ColumnLayout {
        id: column
        x: 16
        width: root.width - 32
        spacing: 8
        Item { Layout.preferredHeight: 4 }
        Item {
            id: header
            Layout.fillWidth: true
            Layout.preferredHeight: header_column.implicitHeight
            Column {
                id: header_column
                width: parent.width
                spacing: 2
                WrappedText {
                    objectName: "digest_entry_title"
                    width: parent.width
                    text: root.shown_subject
                    font_size: 14.5
                    font_weight: Font.DemiBold
                    text_color: K.Palette.colors.text_primary
                }
                WrappedText {
                    objectName: "digest_entry_meta"
                    width: parent.width
                    text: root.entry ? (root.entry.date_text !== "" ? root.entry.from_line + " \u00b7 " + root.entry.date_text : root.entry.from_line) : ""
                    font_size: 12
                }
            }
            MouseArea {
                objectName: "digest_entry_header"
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: K.Reader.toggle_digest_section(root.message_index, root.entry_index)
                Accessible.role: Accessible.Button
                Accessible.name: root.shown_subject
                Accessible.onPressAction: K.Reader.toggle_digest_section(root.message_index, root.entry_index)
            }
        }
        // The divider, the text and the reply row exist only while the
        // message is unfolded.
        Loader {
            active: root.expanded
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: 1
            sourceComponent: DigestEntryDivider {}
        }
        Loader {
            active: root.expanded
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: DigestEntryBodyText {
                width: column.width
                text: root.entry.body_text
            }
        }
        Loader {
            active: root.expanded
            visible: active
            Layout.fillWidth: true
            Layout.minimumWidth: item ? item.implicitWidth : 0
            Layout.preferredWidth: item ? item.implicitWidth : 0
            Layout.preferredHeight: 28
            sourceComponent: DigestReplyButton {
                message_index: root.message_index
                entry_index: root.entry_index
                subject: root.entry ? root.entry.subject : ""
            }
        }
        Item { Layout.preferredHeight: 4 }
    }
}
