// The top line of a settings sub-page: a back arrow, then the sub-page's
// title in bold.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string title: ""
    signal clicked()

    implicitWidth: 36 + 8 + heading.implicitWidth
    implicitHeight: 44

    RowLayout {
        anchors.fill: parent
        spacing: 8
        SquareIconButton {
            objectName: "back_header_button"
            fixed_in_layout: true
            Layout.alignment: Qt.AlignVCenter
            icon: "arrow_left"
            accessible_label: SharedTexts.back_label(Language.language)
            onClicked: root.clicked()
        }
        Text {
            id: heading
            objectName: "back_header_title"
            Layout.fillWidth: true
            Layout.preferredHeight: 44
            text: root.title
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: 700
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
