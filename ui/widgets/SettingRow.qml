// The label block of one setting: its title, a round help button after it
// while there is an explanation (it opens and closes `help_open`; the page
// shows the explanation in a DetailsText), and an optional description
// under the title.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string title: ""
    property string help: ""
    property bool help_open: false
    property string description: ""
    // True: a long or several-line description wraps instead of being cut.
    property bool description_wraps: false
    // The other name of the explanation.
    property alias help_text: root.help
    // The other name of the open help.
    property alias details_open: root.help_open

    implicitWidth: Math.max(header.implicitWidth, description_slot.item ? description_slot.item.implicitWidth : 0)
    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        anchors.verticalCenter: parent.verticalCenter
        spacing: 1
        RowLayout {
            id: header
            Layout.fillWidth: true
            spacing: 6
            Text {
                // Its own width at most; it gives way (with an ellipsis)
                // when the row is narrow.
                Layout.preferredWidth: implicitWidth
                Layout.maximumWidth: implicitWidth
                Layout.minimumWidth: 0
                Layout.alignment: Qt.AlignVCenter
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font("Nunito", 14.5, 500)
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Loader {
                objectName: "setting_help"
                active: root.help !== ""
                visible: active
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                Layout.minimumWidth: 20
                Layout.maximumWidth: 20
                Layout.alignment: Qt.AlignVCenter
                sourceComponent: Item {
                    width: 20
                    height: 20
                    Accessible.role: Accessible.Button
                    Accessible.name: SharedTexts.more_details_label(Language.language)
                    Icon {
                        x: 3
                        y: 3
                        source: "help_circle"
                        size: 14
                        tint: help_touch.containsMouse || root.help_open ? Palette.colors.text_primary : Palette.colors.text_muted
                    }
                    MouseArea {
                        id: help_touch
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.help_open = !root.help_open
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }
        Loader {
            id: description_slot
            active: root.description !== ""
            visible: active
            Layout.fillWidth: true
            sourceComponent: Text {
                text: root.description
                textFormat: Text.PlainText
                elide: root.description_wraps ? Text.ElideNone : Text.ElideRight
                wrapMode: root.description_wraps ? Text.WordWrap : Text.NoWrap
                font: Fonts.font("Nunito", 12.5, 400)
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
