// Label of a form option: the label line, an optional round details button
// that flips `details_open`, and an optional muted hint line under it.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string text: ""
    property string details: ""
    property string hint: ""
    property bool details_open: false

    // What it asks for: the whole label and, with details, 6 px and the
    // 20-px button, or the hint line when that is wider.
    implicitWidth: Math.max(label.implicitWidth + (root.details !== "" ? 26 : 0),
                            hint_slot.item ? hint_slot.item.implicitWidth : 0)
    implicitHeight: block.implicitHeight
    // Given more height than it needs (a tall option row), the block sits in
    // the middle of it, beside the control it labels.
    Column {
        id: block
        width: root.width
        y: Math.max(0, (root.height - implicitHeight) / 2)
        spacing: 1
        Item {
            width: root.width
            height: Math.max(label.implicitHeight, root.details !== "" ? 20 : 0)
            Text {
                id: label
                textFormat: Text.PlainText
                text: root.text
                width: Math.min(implicitWidth, root.width - (root.details !== "" ? 26 : 0))
                height: parent.height
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font.pointSize: 14.5 * 0.75
                font.weight: Font.Medium
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Loader {
                active: root.details !== ""
                visible: active
                x: label.width + 6
                y: (parent.height - 20) / 2
                sourceComponent: Item {
                    objectName: root.objectName !== "" ? root.objectName + "_more_details" : ""
                    width: 20
                    height: 20
                    Accessible.role: Accessible.Button
                    Accessible.name: SharedTexts.more_details_label(Language.language)
                    Accessible.onPressAction: if (root.enabled) root.details_open = !root.details_open
                    Icon {
                        x: 3
                        y: 3
                        source: "help_circle"
                        size: 14
                        tint: details_touch.containsMouse || root.details_open ? Palette.colors.text_primary
                                                                                : Palette.colors.text_muted
                    }
                    MouseArea {
                        id: details_touch
                        anchors.fill: parent
                        enabled: root.enabled
                        hoverEnabled: root.enabled
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.details_open = !root.details_open
                    }
                }
            }
        }
        Loader {
            id: hint_slot
            active: root.hint !== ""
            visible: active
            width: root.width
            sourceComponent: Text {
                textFormat: Text.PlainText
                text: root.hint
                width: root.width
                elide: Text.ElideRight
                font.pointSize: 12.5 * 0.75
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
