// The overview of the user's lists: the card that explains them, the line
// of a failed load, then the loading line, the lists to choose from, or
// the way to ask for one.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets
import QtQuick.Layouts
import Kelvaran.Settings

Item {
    id: root
    objectName: "lists_overview"
    readonly property int count: ListsGlobal.lists ? ListsGlobal.lists.count : 0
    readonly property string error: ListsGlobal.lists_error

    implicitHeight: column.implicitHeight


    ColumnLayout {
        id: column
        width: root.width
        spacing: 16
        ListsCard {
            objectName: "lists_intro_card"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            ListsCardTitle {
                font_size: 14.5
                text: ListsTexts.overview_title(Language.language)
            }
            SettingsBodyText {
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                font_size: 13
                color: Palette.colors.text_secondary
                text: ListsTexts.overview_intro(Language.language)
            }
        }
        SettingsStatusBadge {
            objectName: "lists_error_line"
            Layout.fillWidth: true
            alert: true
            text: root.error
        }
        ListsPart {
            shown: ListsGlobal.lists_loading && root.count === 0 && root.error === ""
            sourceComponent: Component {
                ListsLoadingRow {
                    objectName: "lists_loading_row"
                    text: SettingsStrings.loading_lists(Language.language)
                }
            }
        }
        ListsPart {
            shown: root.count > 0 && root.error === ""
            sourceComponent: Component {
                ColumnLayout {
                    objectName: "lists_chooser"
                    spacing: 0
                    SettingsSection {
                        Layout.fillWidth: true
                        title: ListsTexts.chooser_caption(Language.language)
                    }
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.preferredHeight: rows.implicitHeight + 2
                        radius: 12
                        color: Palette.colors.surface
                        border.width: 1
                        border.color: Palette.colors.border_subtle
                        clip: true
                        ColumnLayout {
                            id: rows
                            x: 1
                            y: 1
                            width: parent.width - 2
                            spacing: 0
                            Repeater {
                                model: ListsGlobal.lists
                                delegate: Item {
                                    id: line
                                    required property int index
                                    required property string name
                                    required property bool suspended
                                    required property int active
                                    required property int pending
                                    required property string sender_address
                                    readonly property bool first: index === 0
                                    readonly property bool last: index === root.count - 1
                                    readonly property string title: name + (suspended ? " \u00b7 " + ListsTexts.suspended_word(Language.language) : "")
                                    // The divider above every row but the first adds
                                    // its pixel above the row's 52 px or more.
                                    readonly property int divider: index > 0 ? 1 : 0
                                    readonly property real content_height: Math.max(52, texts.implicitHeight + 16)
                                    objectName: "list_row_" + index
                                    Layout.fillWidth: true
                                    Layout.preferredHeight: divider + content_height
                                    Accessible.role: Accessible.Button
                                    Accessible.name: title
                                    Accessible.onPressAction: ListsGlobal.select_list(line.index)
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
                                            text: line.title
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font: Fonts.font("Nunito", 14.5, 500)
                                            color: Palette.colors.text_primary
                                            Accessible.ignored: true
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: SettingsStrings.subscriber_count(line.active, Language.language)
                                                  + (line.pending > 0 ? ListsTexts.pending_part(Language.language).replace("%1", line.pending) : "")
                                                  + " \u2014 " + line.sender_address
                                            textFormat: Text.PlainText
                                            elide: Text.ElideRight
                                            font: Fonts.font("Nunito", 12.5, 400)
                                            color: Palette.colors.text_secondary
                                            Accessible.ignored: true
                                        }
                                    }
                                    SettingsIcon {
                                        anchors.right: parent.right
                                        anchors.rightMargin: 12
                                        y: line.divider + (line.content_height - height) / 2
                                        name: "chevron_right"
                                        size: 16
                                        tint: Palette.colors.text_muted
                                        Accessible.ignored: true
                                    }
                                    MouseArea {
                                        id: touch
                                        anchors.fill: parent
                                        hoverEnabled: true
                                        cursorShape: Qt.PointingHandCursor
                                        onClicked: ListsGlobal.select_list(line.index)
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        ListsPart {
            shown: !ListsGlobal.lists_loading && root.count === 0 && root.error === ""
            sourceComponent: Component {
                SettingsBodyText {
                    objectName: "no_list_notice"
                    font_size: 13
                    color: Palette.colors.text_secondary
                    text: ListsTexts.no_list(Language.language)
                }
            }
        }
    }
}
