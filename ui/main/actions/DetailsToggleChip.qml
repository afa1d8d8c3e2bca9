// "Details" or "Hide details" with a chevron, 28 px high: it only reports
// the click; whether the details show is the owner's record.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    property bool expanded: false
    readonly property int lang: K.Language.language
    signal clicked()

    width: label.implicitWidth + 14 + 6 + 12
    height: 28
    Accessible.role: Accessible.Button
    Accessible.name: label.text
    // Qt 6.4 cannot set the expanded state from QML: shown details are
    // reported as checked.
    Accessible.checkable: true
    Accessible.checked: root.expanded
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: touch.containsMouse ? K.Palette.colors.hover_background : "transparent"
    }
    Text {
        id: label
        x: 6
        height: 28
        verticalAlignment: Text.AlignVCenter
        text: root.expanded ? K.SharedTexts.hide_details_label(root.lang) : K.SharedTexts.details_label(root.lang)
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: K.Palette.colors.text_secondary
        Accessible.ignored: true
    }
    Icon {
        x: label.x + label.implicitWidth + 6
        y: 7
        size: 14
        source: root.expanded ? "chevron_down" : "chevron_right"
        tint: K.Palette.colors.text_secondary
        Accessible.ignored: true
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.clicked()
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.clicked()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 6 }
    }
}
