// Small filled button in the accent colour with a white label, 34 px high.
// Given less room than its label, it ends the label with an ellipsis and a
// layout never squeezes it below the label, unless it is `squeezable`: then
// a layout may give it any width and the label stays whole, past the fill.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress
import QtQuick.Layouts

Item {
    id: root
    property string text: ""
    // Whether assistive technology also finds the caption as a text of its
    // own, under the button that carries the same name.
    property bool caption_announced: false
    // Where the label sits between the paddings when the button is wider
    // than its text.
    property int label_alignment: Text.AlignLeft
    property font label_font: Qt.font({ pointSize: 13.5 * 0.75, weight: Font.DemiBold })
    property color disabled_text_color: Palette.colors.button_disabled_text
    property bool squeezable: false
    // The pointer's shape over the button while it is disabled.
    property int disabled_cursor: Qt.PointingHandCursor
    signal clicked()

    implicitWidth: label.implicitWidth + 28
    implicitHeight: 34
    Layout.minimumWidth: squeezable ? 0 : implicitWidth
    height: 34
    Accessible.role: Accessible.Button
    Accessible.name: text
    Accessible.onPressAction: if (enabled) root.clicked()
    // Reached by Tab, pressed by Space or Return.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        if (root.enabled) root.clicked()
    }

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
        width: root.squeezable ? Math.max(0, root.width - 28)
               : root.width - 28 + 1 > implicitWidth ? Math.max(root.width - 28, implicitWidth)
                                                     : Math.max(0, root.width - 28)
        height: 34
        text: root.text
        elide: root.squeezable ? Text.ElideNone : Text.ElideRight
        // A shortened label is also cut at its box: with no room even for
        // the ellipsis, nothing runs out of the button.
        clip: !root.squeezable && width < implicitWidth
        horizontalAlignment: root.label_alignment
        verticalAlignment: Text.AlignVCenter
        font: root.label_font
        color: !root.enabled ? root.disabled_text_color : Palette.colors.on_accent
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !root.caption_announced
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        enabled: root.enabled
        hoverEnabled: root.enabled
        cursorShape: root.enabled ? Qt.PointingHandCursor : root.disabled_cursor
        onClicked: root.clicked()
    }
    // The ring exists only while the button holds the keyboard.
    property Item focus_ring: null
    onActiveFocusChanged: KeyPress.follow_focus(root, ring_component)
    Component {
        id: ring_component
        FocusRing { corner_radius: 8 }
    }
}
