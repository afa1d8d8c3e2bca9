// The heading of a section of the encrypted-file dialog: a bold title and,
// when given, an action link at the right that never shortens.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K

Item {
    id: root
    property string title: ""
    property string link_text: ""
    signal link_clicked()

    implicitHeight: 22

    RowLayout {
        anchors.fill: parent
        spacing: 8
        Text {
            Layout.fillWidth: true
            Layout.fillHeight: true
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font: K.Fonts.font("Nunito", 14.5, 700)
            color: K.Palette.colors.text_primary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Loader {
            Layout.fillHeight: true
            // The link keeps its whole text however narrow the header gets.
            Layout.minimumWidth: item ? item.implicitWidth : 0
            Layout.preferredWidth: item ? item.implicitWidth : 0
            Layout.maximumWidth: item ? item.implicitWidth : 0
            active: root.link_text !== ""
            visible: active
            sourceComponent: Item {
                objectName: "section_header_link"
                implicitWidth: link.implicitWidth
                Accessible.role: Accessible.Link
                Accessible.name: root.link_text
                Accessible.onPressAction: root.link_clicked()
                Text {
                    id: link
                    anchors.centerIn: parent
                    text: root.link_text
                    textFormat: Text.PlainText
                    font: K.Fonts.font("Nunito", 12.5, 600)
                    color: K.Palette.colors.link
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    Accessible.name: root.link_text
                    onClicked: root.link_clicked()
                }
            }
        }
    }
}
