// One file of a checked package: the document mark and its name on one
// line, cut with an ellipsis when too long.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    objectName: "package_file_row"
    property string file_name: ""
    height: Math.max(14, name_text.implicitHeight)
    Icon {
        y: (parent.height - 14) / 2
        source: "file_text"
        size: 14
        tint: Palette.colors.text_muted
        Accessible.ignored: true
    }
    Text {
        id: name_text
        x: 22
        width: Math.max(0, parent.width - 22)
        height: parent.height
        verticalAlignment: Text.AlignVCenter
        text: parent.file_name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
