// One line of a digest's contents: number, subject and sender. A click asks
// the digest view to bring that entry's card into view.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K

Item {
    id: root
    property var entry
    property int entry_number: 0
    signal jump()
    readonly property string shown_subject: entry && entry.subject !== "" ? entry.subject
                                            : K.SharedTexts.list_no_subject_text(K.Language.language)
    height: 28

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        spacing: 8
        Text {
            // The same 24-px column for one and for two digits.
            Layout.preferredWidth: 24
            Layout.minimumWidth: 24
            Layout.maximumWidth: 24
            Layout.preferredHeight: 28
            text: (root.entry_number + 1) + "."
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignRight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "digest_contents_subject"
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            text: root.shown_subject
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font: K.Fonts.font(K.Fonts.ui_family, 13.5, 400)
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            id: sender
            // Its own width up to 160 px, never squeezed by a long subject.
            Layout.preferredWidth: Math.min(160, Math.ceil(implicitWidth))
            Layout.minimumWidth: Layout.preferredWidth
            Layout.maximumWidth: Layout.preferredWidth
            Layout.preferredHeight: 28
            text: root.entry ? root.entry.sender : ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: 12
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        objectName: "digest_contents_row"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.jump()
        Accessible.role: Accessible.Button
        Accessible.name: root.shown_subject
        Accessible.onPressAction: root.jump()
    }
}
