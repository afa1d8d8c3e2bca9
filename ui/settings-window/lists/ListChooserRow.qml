// One of the user's lists in the chooser: its name (and "suspended"),
// its subscribers and sender, and the arrow; a click opens it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets
import QtQuick.Layouts

Item {
    id: line
    // How many lists the chooser holds: the last row rounds its bottom corners.
    property int row_count: 0
    required property int index
    required property string name
    required property bool suspended
    required property int active
    required property int pending
    required property string sender_address
    readonly property bool first: index === 0
    readonly property bool last: index === row_count - 1
    readonly property string list_row_title_text: name + (suspended ? " \u00b7 " + ListsTexts.suspended_word(Language.language) : "")
    readonly property string list_row_subtitle_text: SettingsStrings.subscriber_count(active, Language.language)
        + (pending > 0 ? ListsTexts.pending_part(Language.language).replace("%1", pending) : "")
        + " \u2014 " + sender_address
    // Opens the list.
    function list_row_clicked() { ListsGlobal.select_list(line.index) }
    // The divider above every row but the first adds
    // its pixel above the row's 52 px or more.
    readonly property int divider: index > 0 ? 1 : 0
    readonly property real content_height: Math.max(52, texts.implicitHeight + 16)
    objectName: "list_row_" + index
    Layout.fillWidth: true
    Layout.preferredHeight: divider + content_height
    Accessible.role: Accessible.Button
    Accessible.name: list_row_title_text
    Accessible.onPressAction: line.list_row_clicked()
    Rectangle {
        visible: line.divider > 0
        width: parent.width
        height: line.divider
        color: Palette.colors.border_subtle
    }
    // The hover background of the first and last rows
    // follows the box's rounded corners: the software
    // renderer clips to rectangles only, so these rows
    // round their own outer corners (the border's inner
    // radius) and square the inner ones.
    CornerFill {
        anchors.fill: parent
        anchors.topMargin: line.divider
        corner_radius: 11
        round_top: line.first
        round_bottom: line.last
        visible: touch.containsMouse
        color: Palette.colors.hover_background
    }
    ColumnLayout {
        id: texts
        objectName: "list_row_texts_" + line.index
        x: 16
        y: line.divider + (line.content_height - height) / 2
        width: parent.width - 16 - 12 - 16 - 12
        spacing: 1
        Text {
            Layout.fillWidth: true
            text: line.list_row_title_text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 14.5, 500)
            color: Palette.colors.text_primary
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            text: line.list_row_subtitle_text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Fonts.font("Nunito", 12.5, 400)
            color: Palette.colors.text_secondary
            Accessible.ignored: true
        }
    }
    Icon {
        anchors.right: parent.right
        anchors.rightMargin: 12
        y: line.divider + (line.content_height - height) / 2
        source: "chevron_right"
        size: 16
        tint: Palette.colors.text_muted
        Accessible.ignored: true
    }
    MouseArea {
        id: touch
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: line.list_row_clicked()
    }
}
