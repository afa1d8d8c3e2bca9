// Small filled button in the accent colour with a white label, 34 px high.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    property string text: ""
    // Whether assistive technology also finds the caption as a text of its
    // own, under the button that carries the same name.
    property bool caption_announced: false
    signal clicked()

    implicitWidth: label.implicitWidth + 28
    implicitHeight: 34
    // A layout never squeezes the button below its label and paddings.
    Layout.minimumWidth: implicitWidth
    height: 34
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: !root.enabled ? Palette.colors.button_disabled
               : touch.containsMouse ? Palette.colors.accent_hover : Palette.colors.accent_fixed
    }
    Text {
        id: label
        textFormat: Text.PlainText
        x: 14
        // The room between the paddings. A button given less than its label
        // needs ends the label there with an ellipsis; a shortfall under one
        // pixel (a layout's rounding to whole pixels) leaves it whole.
        width: root.width - 28 + 1 > implicitWidth ? Math.max(root.width - 28, implicitWidth)
                                                   : Math.max(0, root.width - 28)
        height: 34
        text: root.text
        elide: Text.ElideRight
        // A shortened label is also cut at its box: with no room even for
        // the ellipsis, nothing runs out of the button.
        clip: width < implicitWidth
        verticalAlignment: Text.AlignVCenter
        font.pointSize: 13.5 * 0.75
        font.weight: Font.DemiBold
        color: !root.enabled ? Palette.colors.button_disabled_text : Palette.colors.on_accent
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !root.caption_announced
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }
}
