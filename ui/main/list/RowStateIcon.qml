// A state icon of a row's first line (muted, important, answered, forwarded,
// attachment): a tinted line icon that takes no cell while its fact is false.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Icon {
    id: root
    property bool shown: false
    property bool important: false
    property string label: ""
    size: 13
    visible: shown
    Layout.preferredWidth: size
    Layout.preferredHeight: size
    Layout.alignment: Qt.AlignTop
    Layout.topMargin: 3
    tint: important ? Palette.colors.row_important : Palette.colors.text_muted
    Accessible.role: Accessible.Graphic
    Accessible.name: label
    Accessible.ignored: !shown
}
