// A collapsible 28-px line of a message card: a chevron, a small icon (an
// aeroplane unless told otherwise) and two short texts. A click unfolds the detail text under it, set off
// by a thin rule, and reports the new state; the card passes it on.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "expandable_info_row"
    property string primary_text: ""
    // The summary in italics (an automatic reply's line).
    property bool primary_italic: false
    property string secondary_text: ""
    property string detail_text: ""
    property string icon: "plane"
    property bool expanded: false
    signal expanded_changed(bool expanded)

    implicitHeight: 28 + (detail.item ? detail.item.implicitHeight : 0)

    function toggle() {
        root.expanded = !root.expanded
        root.expanded_changed(root.expanded)
    }

    Accessible.role: Accessible.Button
    Accessible.name: primary_text
    // Qt 6.4 cannot set the expanded state from QML: an unfolded line is
    // reported as checked, and the description says what a press does.
    Accessible.checkable: true
    Accessible.checked: expanded
    Accessible.description: expanded ? K.SharedTexts.collapse_message_label(K.Language.language)
                                     : K.SharedTexts.expand_message_label(K.Language.language)
    Accessible.onPressAction: root.toggle()

    Rectangle {
        objectName: "info_row_background"
        width: parent.width
        height: 28
        radius: 6
        color: area.containsMouse ? K.Palette.colors.hover_background : "transparent"
    }
    RowLayout {
        x: 12
        width: Math.max(0, parent.width - 24)
        height: 28
        spacing: 8
        Icon {
            objectName: "info_row_chevron"
            source: "chevron_right"
            size: 12
            tint: K.Palette.colors.text_muted
            rotation: root.expanded ? 90 : 0
            Layout.alignment: Qt.AlignVCenter
        }
        Icon {
            objectName: "info_row_icon"
            source: root.icon
            size: 12
            tint: K.Palette.colors.text_muted
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "info_row_primary"
            text: root.primary_text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pointSize: 12.5 * 0.75
            font.italic: root.primary_italic
            color: K.Palette.colors.text_muted
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "info_row_secondary"
            text: root.secondary_text
            textFormat: Text.PlainText
            font.pixelSize: 12
            color: K.Palette.colors.text_muted
            Layout.alignment: Qt.AlignVCenter
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: area
        width: parent.width
        height: 28
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.toggle()
    }
    // Only while unfolded; an empty text still gives its (empty) box. The
    // box is as high as its wrapped text; the rule runs from its top to
    // 6 px above its bottom.
    Loader {
        id: detail
        active: root.expanded
        y: 28
        width: root.width
        sourceComponent: Item {
            objectName: "info_row_detail"
            width: root.width
            implicitHeight: detail_label.implicitHeight
            Rectangle {
                objectName: "info_row_rule"
                x: 41
                width: 2
                height: Math.max(0, parent.implicitHeight - 6)
                color: K.Palette.colors.border_subtle
            }
            Text {
                id: detail_label
                objectName: "info_row_detail_text"
                x: 41 + 2 + 8
                width: Math.max(0, parent.width - x - 12)
                text: root.detail_text
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pointSize: 12.5 * 0.75
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // Reached by Tab, pressed by Space or Return, with the kit's ring while
    // it holds the keyboard; a click leaves the keyboard where it was.
    activeFocusOnTab: enabled
    Keys.onPressed: function(event) {
        if (!KeyPress.presses(event)) return
        event.accepted = true
        root.toggle()
    }
    Loader {
        anchors.fill: parent
        active: root.activeFocus
        sourceComponent: FocusRing { corner_radius: 6 }
    }
}
