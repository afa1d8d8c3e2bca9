// The reader pane: the opened message, or its conversation as a column of
// message cards. Collapsed cards are one line; a fold stands for several
// hidden messages; an expanded card shows its header and its body, painted
// by the message's render thread as a band of the page at device
// resolution.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: pane
    objectName: "reader_view"
    color: K.Palette.colors.window_background
    clip: true

    readonly property int card_margin: 16
    readonly property int lang: K.Language.language

    Text {
        objectName: "reader_empty"
        visible: list.count === 0
        anchors.centerIn: parent
        text: K.SharedTexts.reader_empty_text(pane.lang)
        textFormat: Text.PlainText
        font.pixelSize: 14
        color: K.Palette.colors.text_muted
    }

    ListView {
        id: list
        objectName: "reader_list"
        anchors.fill: parent
        anchors.margins: pane.card_margin
        spacing: 8
        model: K.Reader.reader_rows
        boundsBehavior: Flickable.StopAtBounds

        delegate: Loader {
            required property var row
            required property int index
            width: list.width
            sourceComponent: row.hidden_count > 0 ? fold_bar : (row.expanded ? expanded_card : collapsed_card)
        }
    }

    Component {
        id: fold_bar
        Rectangle {
            id: fold
            objectName: "reader_fold"
            readonly property var row: parent ? parent.row : null
            width: parent ? parent.width : 0
            height: 36
            radius: 8
            color: fold_area.containsMouse ? K.Palette.colors.hover_background : K.Palette.colors.subtle_background
            border.color: K.Palette.colors.border_subtle
            Accessible.role: Accessible.Button
            Accessible.name: K.SharedTexts.show_whole_conversation_label(pane.lang)
            Accessible.onPressAction: K.Reader.show_whole_conversation()
            Row {
                anchors.centerIn: parent
                spacing: 8
                Rectangle {
                    width: Math.max(22, count_text.implicitWidth + 12)
                    height: 22
                    radius: 11
                    color: K.Palette.colors.border_subtle
                    Text {
                        id: count_text
                        anchors.centerIn: parent
                        text: fold.row ? String(fold.row.hidden_count) : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.weight: Font.DemiBold
                        color: K.Palette.colors.text_secondary
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: K.SharedTexts.show_whole_conversation_label(pane.lang)
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: K.Palette.colors.link
                }
            }
            MouseArea {
                id: fold_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: K.Reader.show_whole_conversation()
            }
        }
    }

    Component {
        id: collapsed_card
        Rectangle {
            id: line
            objectName: "reader_collapsed"
            readonly property var row: parent ? parent.row : null
            width: parent ? parent.width : 0
            height: row && row.collapsed_auto_reply ? 32 : 52
            radius: 8
            color: line_area.containsMouse ? K.Palette.colors.hover_background : K.Palette.colors.surface
            border.color: K.Palette.colors.border_subtle
            Accessible.role: Accessible.Button
            Accessible.name: line.row ? line.row.from_name : ""
            Accessible.onPressAction: K.Reader.toggle_entry_expanded(line.row.index)
            Row {
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                width: parent.width - 24
                Avatar {
                    size: line.row && line.row.collapsed_auto_reply ? 20 : 28
                    initials: line.row ? line.row.avatar_text : ""
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    width: Math.min(implicitWidth, parent.width * 0.35)
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.row ? line.row.from_name : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 13
                    font.weight: line.row && !line.row.seen ? Font.Bold : Font.DemiBold
                    color: K.Palette.colors.text_primary
                }
                Text {
                    width: parent.width - x - date_line.width - 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: line.row ? line.row.snippet : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: 13
                    color: K.Palette.colors.text_secondary
                }
            }
            Text {
                id: date_line
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                text: line.row ? line.row.date_text : ""
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: K.Palette.colors.text_muted
            }
            MouseArea {
                id: line_area
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: K.Reader.toggle_entry_expanded(line.row.index)
            }
        }
    }

    Component {
        id: expanded_card
        Rectangle {
            id: card
            objectName: "reader_card"
            readonly property var row: parent ? parent.row : null
            width: parent ? parent.width : 0
            height: header.height + body_box.height + 32
            radius: 10
            color: K.Palette.colors.surface
            border.color: K.Palette.colors.border_subtle

            // Tells the render thread which part of the page is on screen.
            function report_region() {
                if (!card.row || !card.parent)
                    return
                const top = list.contentY - (card.parent.y + body_box.y)
                K.Reader.body_view_region(card.row.index, Math.max(0, top), list.height)
            }
            Connections {
                target: list
                function onContentYChanged() { card.report_region() }
                function onHeightChanged() { card.report_region() }
            }

            Column {
                id: header
                x: 20
                y: 16
                width: card.width - 40
                spacing: 10
                Text {
                    objectName: "reader_subject"
                    visible: card.row && card.row.primary
                    width: parent.width
                    text: card.row ? (card.row.subject !== "" ? card.row.subject : K.SharedTexts.list_no_subject_text(pane.lang)) : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 20
                    font.weight: Font.DemiBold
                    color: K.Palette.colors.text_primary
                }
                Item {
                    width: parent.width
                    height: 40
                    Avatar {
                        id: avatar
                        size: 36
                        initials: card.row ? card.row.avatar_text : ""
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Column {
                        x: avatar.width + 12
                        width: parent.width - x - date_text.width - 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            objectName: "reader_from"
                            width: parent.width
                            text: card.row ? card.row.from_name : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 14
                            font.weight: Font.DemiBold
                            color: K.Palette.colors.text_primary
                        }
                        Text {
                            width: parent.width
                            visible: text !== ""
                            text: card.row && card.row.to_text !== ""
                                  ? K.SharedTexts.to_field_label(pane.lang) + " " + card.row.to_text : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: K.Palette.colors.text_secondary
                        }
                    }
                    Text {
                        id: date_text
                        anchors.right: parent.right
                        anchors.top: parent.top
                        text: card.row ? card.row.date_text : ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: K.Palette.colors.text_muted
                    }
                    MouseArea {
                        anchors.fill: parent
                        enabled: card.row && !card.row.primary
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: K.Reader.toggle_entry_expanded(card.row.index)
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    color: K.Palette.colors.border_subtle
                }
            }

            Item {
                id: body_box
                objectName: "reader_body"
                x: 20
                y: header.y + header.height + 8
                width: card.width - 40
                height: card.row && card.row.page_height > 0 ? card.row.page_height : 60
                clip: true
                onWidthChanged: if (card.row) K.Reader.body_view_width(card.row.index, width)
                Component.onCompleted: if (card.row) K.Reader.body_view_width(card.row.index, width)

                Text {
                    visible: card.row && card.row.body_source === ""
                    anchors.centerIn: parent
                    text: card.row && card.row.notice_text !== "" ? card.row.notice_text
                          : K.SharedTexts.reader_loading_text(pane.lang)
                    textFormat: Text.PlainText
                    font.pixelSize: 13
                    color: card.row && card.row.load_state === 2 ? K.Palette.colors.danger_text : K.Palette.colors.text_muted
                }
                Image {
                    objectName: "reader_body_image"
                    y: card.row ? card.row.band_top : 0
                    width: parent.width
                    height: card.row ? card.row.band_height : 0
                    source: card.row ? card.row.body_source : ""
                    cache: false
                    smooth: false
                    asynchronous: false
                }
            }
        }
    }
}
