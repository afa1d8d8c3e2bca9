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
    // Its rows' fixed width and the side paddings; the paddings alone
    // without rows.
    implicitWidth: (rows && rows.length > 0 ? 120 + value_width : 0) + 24

    // One row of the details: the label, then the value as a plain text or
    // as a link.
    component MessageDetailRow: Item {
        id: row
        required property var modelData
        required property int index
        readonly property string label_text: K.ActionTexts.detail_row_label(modelData.row_kind, root.lang)
        readonly property bool is_link: modelData.row_link !== ""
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
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            id: value
            x: 120
            width: root.value_width
            height: row.height
            sourceComponent: row.is_link ? link_value : plain_value
            Component {
                id: plain_value
                DetailValueText {
                    objectName: "header_detail_value_" + row.index
                    text: row.modelData.row_text
                    label_text: row.label_text
                }
            }
            Component {
                id: link_value
                DetailValueLink {
                    objectName: "header_detail_value_" + row.index
                    text: row.modelData.row_text
                    link: row.modelData.row_link
                }
            }
        }
    }
    // A plain value, level with the label's first line; read with its
    // label before it.
    component DetailValueText: Text {
        property string label_text: ""
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        verticalAlignment: Text.AlignTop
        font.pointSize: 12.5 * 0.75
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: label_text + " " + text
    }
    // A value that opens its link; it fills its row and sits in its middle.
    // Assistive technology meets a button with its text inside.
    component DetailValueLink: Item {
        id: link_value
        property string text: ""
        property string link: ""
        implicitHeight: link_label.implicitHeight
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: K.Reader.open_header_link(link_value.link)
        Text {
            id: link_label
            objectName: link_value.objectName + "_text"
            width: parent.width
            height: parent.height
            text: link_value.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            verticalAlignment: Text.AlignVCenter
            font.pointSize: 12.5 * 0.75
            color: K.Palette.colors.link
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: K.Reader.open_header_link(link_value.link)
        }
    }

    Column {
        id: column
        x: 12
        y: 10
        spacing: 6
        Repeater {
            model: root.rows
            delegate: MessageDetailRow {}
        }
    }
}
