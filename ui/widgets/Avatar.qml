// A person's round badge: a filled circle with white initials, cut to the
// circle. `text` is the same initials under the name other views use.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property real size: 36
    property color color: Palette.colors.accent_fixed
    property string initials: ""
    property alias text: root.initials

    // Items clip only to rectangles. Initials whose box reaches past the
    // circle are drawn inside squares turned in 15° steps, whose overlap is
    // a 24-sided figure around the circle; initials that fit are drawn
    // plainly.
    readonly property real text_width: plain_text.implicitWidth
    readonly property real text_height: plain_text.implicitHeight
    readonly property bool overflows: text_width * text_width + text_height * text_height > size * size

    width: size
    height: size

    component InitialsText: Text {
        textFormat: Text.PlainText
        text: root.initials
        x: (root.size - width) / 2
        y: (root.size - height) / 2
        color: Palette.colors.on_accent
        font.pointSize: (Math.max(1, root.size * 0.36)) * 0.75
        font.weight: Font.DemiBold
        Accessible.ignored: true
    }
    component TurnedSquare: Item {
        width: root.size
        height: root.size
        rotation: 15
        clip: true
    }

    Rectangle {
        anchors.fill: parent
        radius: root.size / 2
        color: root.color
        clip: true
        InitialsText {
            id: plain_text
            objectName: "avatar_text"
            visible: !root.overflows
        }
    }
    Loader {
        objectName: "avatar_cut_text"
        active: root.overflows
        sourceComponent: TurnedSquare {
            TurnedSquare {
                TurnedSquare {
                    TurnedSquare {
                        TurnedSquare {
                            TurnedSquare {
                                InitialsText { rotation: -90 }
                            }
                        }
                    }
                }
            }
        }
    }
}
