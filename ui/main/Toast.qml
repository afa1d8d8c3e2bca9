// The short-lived message bar: one line on a bar in the reverse of the
// window's colours, with an optional action label.
import QtQuick
import Kelvaran.Globals as K

Item {
    id: toast
    objectName: "toast"
    property string text: ""
    property string action_text: ""
    signal action_clicked()
    readonly property real natural_text_width: metrics.advanceWidth
    readonly property real toast_width: Math.min(natural_text_width + (action_text === "" ? 40 : 120), 480)
    width: toast_width
    height: 44
    // What a layout asking the toast gets: the row's needs, 16 before the
    // message and 8 after the last cell, 12 before the action.
    implicitWidth: 16 + natural_text_width + (action.active ? 12 + action.implicitWidth : 0) + 8
    implicitHeight: 44

    TextMetrics {
        id: metrics
        font.pointSize: 13.5 * 72 / 96  // 13.5 logical pixels
        text: toast.text
    }

    // The bar's shadow, 6 lower.
    K.Shadow {
        objectName: "toast_shadow"
        x: 0
        y: 6
        width: toast.width
        height: 44
        radius: 10
        blur: 14
        color: K.Palette.colors.toast_shadow
    }

    Rectangle {
        width: toast.width
        height: 44
        radius: 10
        color: K.Palette.colors.toast_background
    }

    // 16 before the message, 8 after the last cell and 12 between the
    // message and the action: the 40 or 120 added to the message's width
    // leave the message 24 on its right or hold the action label.
    Row {
        x: 16
        width: toast.width - 16 - 8
        height: 44
        spacing: 12

        Text {
            objectName: "toast_text"
            width: parent.width - (action.visible ? action.width + parent.spacing : 0)
            height: 44
            text: toast.text
            textFormat: Text.PlainText
            font.pointSize: 13.5 * 72 / 96  // 13.5 logical pixels
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            color: K.Palette.colors.toast_text
            Accessible.role: Accessible.StaticText
            Accessible.name: toast.text
        }

        Loader {
            id: action
            objectName: "toast_action_slot"
            active: toast.action_text !== ""
            visible: active
            height: 44
            sourceComponent: Text {
                objectName: "toast_action"
                height: 44
                text: toast.action_text
                textFormat: Text.PlainText
                font.pointSize: 13.5 * 72 / 96  // 13.5 logical pixels
                font.weight: 700
                verticalAlignment: Text.AlignVCenter
                color: K.Palette.colors.toast_action
                Accessible.role: Accessible.StaticText
                Accessible.name: toast.action_text
                // The label reads as text; the area over it is the button.
                MouseArea {
                    objectName: "toast_action_touch"
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: toast.action_clicked()
                    Accessible.role: Accessible.Button
                    Accessible.name: toast.action_text
                    Accessible.onPressAction: toast.action_clicked()
                }
            }
        }
    }
}
