// The top of the panel's body: untick what does not match, and the label
// chips (scrolled sideways when they do not fit); "No labels." without any.
// A chip shows selected only once the logic has chosen it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    objectName: "similar_label_picker"
    readonly property int option_count: Reader.similar_label_options ? Reader.similar_label_options.count : 0
    implicitHeight: column.implicitHeight + 16 + 8

    // Said while the user has no label to give.
    component NoLabelsHint: Text {
        objectName: "no_labels_hint"
        textFormat: Text.PlainText
        text: SharedTexts.no_labels_text(Language.language)
        font.pointSize: 12.5 * 0.75
        color: Palette.colors.text_muted
        maximumLineCount: 1
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    // One label to give the messages, with its colour dot.
    component LabelChip: Rectangle {
        id: chip
        objectName: "label_chip"
        required property int index
        required property string label_name
        required property color label_color
        readonly property bool selected: index === Reader.similar_selected_index
        width: 10 + 9 + 6 + name.implicitWidth + 10 + 20
        height: 28
        radius: 14
        border.width: 1
        border.color: selected ? Palette.colors.accent_fixed : Palette.colors.border_strong
        color: selected ? Palette.colors.selected_background
               : touch.containsMouse ? Palette.colors.hover_background : "transparent"
        Accessible.role: Accessible.RadioButton
        Accessible.name: label_name
        Accessible.checkable: true
        Accessible.checked: selected
        Accessible.onPressAction: Reader.choose_similar_label(chip.index)
        Rectangle {
            x: 10
            y: 9.5
            width: 9
            height: 9
            radius: 5
            color: chip.label_color
        }
        Text {
            id: name
            textFormat: Text.PlainText
            x: 25
            height: 28
            text: chip.label_name
            font.pointSize: 12.5 * 0.75
            color: Palette.colors.text_primary
            verticalAlignment: Text.AlignVCenter
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            id: touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: Reader.choose_similar_label(chip.index)
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 8
        Text {
            objectName: "untick_hint"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: SharedTexts.untick_mismatches_hint(Language.language)
            font.pointSize: 13 * 0.75
            color: Palette.colors.text_secondary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "label_heading"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: SharedTexts.label_title(Language.language)
            font.pointSize: 13 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_primary
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Flickable {
            objectName: "label_chip_row"
            // As wide as the chips (their borders are drawn inside them, so
            // the clip keeps the last pill's rounded end), none without one.
            Layout.preferredWidth: Math.min(column.width, chips.implicitWidth)
            Layout.preferredHeight: 32
            Layout.minimumHeight: 32
            Layout.maximumHeight: 32
            contentWidth: chips.implicitWidth
            contentHeight: 32
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Row {
                id: chips
                spacing: 6
                Repeater {
                    model: Reader.similar_label_options
                    delegate: LabelChip {}
                }
            }
        }
        Loader {
            objectName: "no_labels_slot"
            active: root.option_count === 0
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: NoLabelsHint {}
        }
    }
}
