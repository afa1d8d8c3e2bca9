// One found setting: its name above the title of its page. A click opens
// the page at the setting's section, ends the search and hands the keys
// back to the window.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string title: ""
    property int page: 0
    property int section: 0
    property var page_titles: []
    // Takes the keys back after a choice (the shell); it outlives the row,
    // which goes with the search.
    property QtObject keys_owner: null
    readonly property string page_title: page >= 0 && page < page_titles.length ? page_titles[page] : ""
    readonly property bool hovered: touch.containsMouse

    implicitHeight: 48
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: root.choose()

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: touch.containsMouse ? Palette.colors.navigation_hover : "transparent"
    }
    Column {
        x: 12
        width: Math.max(0, root.width - 24)
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0
        Text {
            objectName: "result_title"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 14
            font.weight: 600
            color: Palette.colors.navigation_text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "result_page"
            width: parent.width
            text: root.page_title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 12.5, 400)
            color: Palette.colors.navigation_icon
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: root.choose()
    }

    function choose() {
        const owner = root.keys_owner
        SettingsState.go_to_settings_page(root.page, root.section)
        SettingsState.search_changed("")
        if (owner) owner.take_keys()
    }
}
