// The details of a message under its header line: one row per recipient
// field, sender field or fact, a 104-px label and its value, the value a
// link when the row carries one. The value column is sized from
// `row_width`, never under 60 px.
import QtQuick
import Kelvaran.Globals as K

Rectangle {
    id: root
    objectName: "header_details_panel"
    property var rows: []
    property real row_width: 400
    readonly property int lang: K.Language.language
    readonly property real value_width: Math.max(60, row_width - 24 - 104 - 16)

    radius: 8
    color: K.Palette.colors.subtle_background
    height: column.implicitHeight + 20
    implicitHeight: height

    Column {
        id: column
        x: 12
        y: 10
        spacing: 6
        Repeater {
            model: root.rows
            delegate: Item {
                id: row
                required property var modelData
                required property int index
                readonly property string label_text: K.ActionTexts.detail_row_label(modelData.row_kind, root.lang)
                width: 120 + root.value_width
                height: Math.max(label.implicitHeight, value.implicitHeight)
                objectName: "header_detail_row_" + index
                Text {
                    id: label
                    objectName: "header_detail_label_" + row.index
                    width: 104
                    text: row.label_text
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pointSize: 12.5 * 0.75
                    color: K.Palette.colors.text_muted
                    Accessible.ignored: true
                }
                Text {
                    id: value
                    readonly property bool is_link: row.modelData.row_link !== ""
                    objectName: "header_detail_value_" + row.index
                    x: 120
                    width: root.value_width
                    // A link fills its row and sits in its middle; a plain
                    // value stays level with the label's first line.
                    height: row.height
                    verticalAlignment: is_link ? Text.AlignVCenter : Text.AlignTop
                    text: row.modelData.row_text
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pointSize: 12.5 * 0.75
                    color: is_link ? K.Palette.colors.link : K.Palette.colors.text_primary
                    Accessible.role: is_link ? Accessible.Button : Accessible.StaticText
                    Accessible.name: is_link ? text : row.label_text + " " + text
                    Accessible.onPressAction: if (is_link) K.Reader.open_header_link(row.modelData.row_link)
                    MouseArea {
                        anchors.fill: parent
                        enabled: value.is_link
                        cursorShape: value.is_link ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: K.Reader.open_header_link(row.modelData.row_link)
                    }
                }
            }
        }
    }
}
