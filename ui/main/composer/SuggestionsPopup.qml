// The card of suggestions under a recipient row: one 40-px row a suggestion
// (a newspaper icon for a mailing list, initials in a circle for a contact),
// the highlighted one tinted. Hover highlights a row; a click or the row's
// accessibility press picks it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property var suggestions: null
    property int highlighted: 0
    property string accessible_label: ""
    signal highlight(int index)
    signal pick(int index)

    readonly property int row_count: suggestions ? suggestions.count : 0
    height: 40 * row_count + 16

    Shadow {
        y: 6
        width: root.width
        height: root.height
        radius: 8
        blur: 14
        color: Palette.colors.shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Palette.colors.surface
        border.width: 1
        border.color: Palette.colors.border_subtle
        Accessible.role: Accessible.List
        Accessible.name: root.accessible_label
    }
    Column {
        y: 4
        width: root.width
        Repeater {
            model: root.suggestions
            delegate: Item {
                id: suggestion
                objectName: "suggestion"
                required property int index
                required property string address
                required property string name
                required property bool list
                required property string label
                required property bool phone
                // A contact shows its name over its address, or its address
                // alone; a mailing list its name over how many copies leave.
                readonly property string text: name !== "" ? name : address
                readonly property string detail: list ? label : name !== "" ? address : ""
                readonly property string initials: text.length > 0 ? String.fromCodePoint(text.codePointAt(0)).toUpperCase() : ""
                // A contact from the user's phone says so at the row's end.
                readonly property string badge: phone && !list ? ComposeTexts.phone_label : ""
                readonly property bool is_list: list
                width: root.width
                height: 40

                Rectangle {
                    anchors.fill: parent
                    color: suggestion.index === root.highlighted ? Palette.colors.hover_background : "transparent"
                }
                Row {
                    x: 12
                    width: parent.width - 24
                    height: 40
                    spacing: 8
                    Icon {
                        visible: suggestion.is_list
                        y: 12.5
                        size: 15
                        source: "newspaper"
                        tint: Palette.colors.link
                        Accessible.ignored: true
                    }
                    Rectangle {
                        visible: !suggestion.is_list
                        y: 6
                        width: 28
                        height: 28
                        radius: 14
                        color: Palette.colors.selected_background
                        Text {
                            objectName: "suggestion_initials"
                            textFormat: Text.PlainText
                            anchors.centerIn: parent
                            text: suggestion.initials
                            font.pointSize: 11 * 0.75
                            font.weight: Font.Bold
                            color: Palette.colors.status_text_1
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        // What the icon (15) or the avatar (28) and the badge leave.
                        width: parent.width - (suggestion.is_list ? 15 : 28) - 8
                               - (badge_text.visible ? badge_text.width + 8 : 0)
                        Text {
                            objectName: "suggestion_text"
                            textFormat: Text.PlainText
                            width: parent.width
                            text: suggestion.text
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pointSize: 13 * 0.75
                            font.weight: suggestion.is_list ? Font.DemiBold : Font.Normal
                            color: Palette.colors.text_primary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        Text {
                            objectName: "suggestion_detail"
                            textFormat: Text.PlainText
                            visible: suggestion.detail !== ""
                            width: parent.width
                            text: suggestion.detail
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pointSize: 12 * 0.75
                            color: Palette.colors.text_muted
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            Accessible.ignored: !visible
                        }
                    }
                    Text {
                        id: badge_text
                        objectName: "suggestion_badge"
                        textFormat: Text.PlainText
                        visible: suggestion.badge !== ""
                        height: 40
                        text: suggestion.badge
                        verticalAlignment: Text.AlignVCenter
                        font.pointSize: 11 * 0.75
                        color: Palette.colors.text_muted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        Accessible.ignored: !visible
                    }
                }
                MouseArea {
                    objectName: "suggestion_row"
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onEntered: root.highlight(suggestion.index)
                    onClicked: root.pick(suggestion.index)
                    Accessible.role: Accessible.ListItem
                    Accessible.name: suggestion.text
                    Accessible.onPressAction: root.pick(suggestion.index)
                }
            }
        }
    }
}
