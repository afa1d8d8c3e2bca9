// One entry of the settings navigation: icon, label and an optional badge
// on a 36 px row, filled with the accent while it is the page shown.
import Kelvaran.Globals
import QtQuick
import "KeyPress.js" as KeyPress
import QtQuick.Layouts

Item {
    id: root
    property bool active: false
    property string icon: ""
    property string badge: ""
    property string label: ""
    // The other names of the entry's state and label.
    property alias selected: root.active
    property alias text: root.label
    readonly property bool hovered: touch.containsMouse
    signal clicked()

    // Its row's width with the 12 px paddings; always 36 px high.
    implicitWidth: row.implicitWidth + 24
    implicitHeight: 36
    Layout.minimumHeight: 36
    Layout.maximumHeight: 36
    Accessible.role: Accessible.PageTab
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: active
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.active ? Palette.colors.accent_fixed
             : touch.containsMouse ? Palette.colors.navigation_hover : "transparent"
    }
    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 12
        Icon {
            Layout.alignment: Qt.AlignVCenter
            source: root.icon
            size: 17
            tint: root.active ? Palette.colors.on_accent : Palette.colors.navigation_icon
        }
        Text {
            objectName: "nav_item_label"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.minimumWidth: 0
            text: root.label
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: root.active ? 600 : 400
            color: root.active ? Palette.colors.on_accent : Palette.colors.navigation_text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // In a narrow column the label gives up its width; the badge keeps
        // its own.
        Loader {
            objectName: "nav_item_badge"
            active: root.badge !== ""
            visible: active
            Layout.fillHeight: true
            Layout.minimumWidth: implicitWidth
            Layout.maximumWidth: implicitWidth
            sourceComponent: Text {
                text: root.badge
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font: Fonts.font("Nunito", 12.5, 400)
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: root.active ? Palette.colors.on_accent : Palette.colors.navigation_icon
            }
        }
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
        sourceComponent: FocusRing { corner_radius: 8 }
    }
}
