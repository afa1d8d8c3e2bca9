// The green double check under a sent bubble that someone read; its text
// says who.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "bubble_read_mark"
    property string mark: ""
    width: 14
    height: 22
    Accessible.role: Accessible.StaticText
    Accessible.name: mark

    Icon {
        y: 4
        name: "check_check"
        size: 14
        tint: K.Palette.colors.success_text
        Accessible.ignored: true
    }
}
