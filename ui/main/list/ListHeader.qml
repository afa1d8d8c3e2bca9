// The list header: what the list shows (the folder, the combined inbox or
// the search) and a count (unread messages, or conversations found), both
// the pane's texts.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    // What the list shows and its figure, both worded by the list pane.
    property string title_text: ""
    property string count_text: ""

    // One row 36 high: the title at its natural width (shrinking, elided,
    // when the pane is too narrow), the count 8 px after it, and a spacer
    // taking what is left, so that both texts stay packed at the left.
    implicitHeight: 36
    implicitWidth: 16 + Math.ceil(title.implicitWidth) + 8 + Math.ceil(count.implicitWidth) + 8 + 12
    Layout.minimumWidth: 16 + 8 + Math.ceil(count.implicitWidth) + 8 + 12
    Layout.minimumHeight: 36
    Layout.maximumHeight: 36

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 8
        Text {
            id: title
            objectName: "list_title"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            // Whole pixels: the layout rounds widths, and a title cut
            // below its natural width would be elided.
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Layout.preferredHeight: 36
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            text: root.title_text
            font.pixelSize: 19
            font.weight: 800
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // The count's box starts 2 px below the row's top.
        Item {
            Layout.preferredWidth: Math.ceil(count.implicitWidth)
            Layout.minimumWidth: Math.ceil(count.implicitWidth)
            Layout.maximumWidth: Math.ceil(count.implicitWidth)
            Layout.preferredHeight: 36
            Text {
                id: count
                objectName: "list_count_text"
                textFormat: Text.PlainText
                y: 2
                width: Math.ceil(implicitWidth)
                height: 36
                verticalAlignment: Text.AlignVCenter
                text: root.count_text
                font.pixelSize: 13
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: text === ""
            }
        }
        Item {
            objectName: "list_header_spacer"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            Layout.preferredHeight: 36
        }
    }
}
