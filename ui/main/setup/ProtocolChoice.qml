// The incoming-protocol pills of the manual server settings: IMAP or POP3.
// The raised pill follows `selected`, which the owner binds; a click (or an
// assistive default action) only reports the pill's index through
// `option_chosen`, even for the pill already raised, and the owner decides
// what changes.
import Kelvaran.Globals
import QtQuick

Item {
    id: row
    property int selected: 0
    signal option_chosen(int index)
    readonly property var options: [SetupTexts.tr("IMAP (recommandé)", "IMAP (recommended)", "IMAP (empfohlen)"), "POP3"]

    implicitWidth: pills.implicitWidth
    // The row asks for its tallest label; each pill is drawn 28 high from
    // its top whatever height the owner gives it.
    implicitHeight: {
        let tallest = 0
        for (let i = 0; i < pill_repeater.count; ++i) {
            const pill = pill_repeater.itemAt(i)
            if (pill) tallest = Math.max(tallest, pill.label_height)
        }
        return tallest
    }
    Accessible.role: Accessible.PageTabList

    // One pill of the row; raised (light fill, bold text, soft shadow) while
    // it is the selected one.
    component ProtocolOption: Item {
        id: pill
        required property int index
        required property var modelData
        readonly property string label: String(modelData)
        readonly property bool is_selected: index === row.selected
        readonly property real label_height: text.implicitHeight
        objectName: "protocol_option_" + index
        width: text.implicitWidth + 26
        height: 28
        Accessible.role: Accessible.PageTab
        Accessible.name: label
        Accessible.selectable: true
        Accessible.selected: is_selected
        Accessible.onPressAction: if (row.enabled) row.option_chosen(index)

        Shadow {
            objectName: "protocol_option_shadow"
            anchors.fill: parent
            radius: 14
            blur: pill.is_selected ? 3 : 0
            visible: pill.is_selected
            color: Palette.colors.segment_shadow
        }
        Rectangle {
            objectName: "protocol_option_fill"
            anchors.fill: parent
            radius: 14
            color: pill.is_selected ? Palette.colors.segment_selected
                 : touch.containsMouse && row.enabled ? Palette.colors.hover_background : "transparent"
        }
        Text {
            id: text
            objectName: "protocol_option_label"
            textFormat: Text.PlainText
            text: pill.label
            x: (pill.width - width) / 2
            y: (28 - height) / 2
            font.pointSize: 13 * 0.75
            font.weight: pill.is_selected ? Font.DemiBold : Font.Normal
            color: pill.is_selected ? Palette.colors.segment_selected_text : Palette.colors.text_secondary
        }
        MouseArea {
            id: touch
            objectName: "protocol_option_touch"
            anchors.fill: parent
            enabled: row.enabled
            hoverEnabled: row.enabled
            cursorShape: Qt.PointingHandCursor
            onClicked: row.option_chosen(pill.index)
        }
    }

    Row {
        id: pills
        spacing: 4
        Repeater {
            id: pill_repeater
            objectName: "protocol_options"
            model: row.options
            delegate: ProtocolOption {}
        }
    }
}
