// The messages found, one card each, then "Show more" while more can be
// fetched and the count of messages not analysed yet; a scroll bar shows
// while they are taller than the list.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "similar_result_list"
    readonly property int lang: Language.language
    function one(n) {
        return (Math.abs(root.lang - 1) < 1e-6 || Math.abs(root.lang - 2) < 1e-6) ? n === 1 : (n === 0 || n === 1)
    }

    // "Show more" under the results while more can be found.
    component ShowMoreRow: Item {
        id: show_more_row
        property real view_width: 0
        PushButton {
            objectName: "show_more_similar"
            x: 8
            y: 8
            height: 32
            width: Math.max(32, Math.min(implicitWidth, show_more_row.view_width - 32))
            label: ReplyTexts.similar_show_more_label(Language.language)
            kind: PushButton.Plain
            onClicked: Reader.show_more_similar()
        }
    }
    // How many messages are not analysed yet, on one line.
    component UnanalysedNotice: Item {
        implicitHeight: notice.implicitHeight
        Text {
            id: notice
            objectName: "unanalysed_notice"
            textFormat: Text.PlainText
            width: parent.width
            text: (root.one(Reader.unanalysed_count) ? ReplyTexts.unanalysed_one_text(Language.language)
                                                     : ReplyTexts.unanalysed_many_text(Language.language))
                  .split("%1").join(String(Reader.unanalysed_count))
            font.pointSize: 12 * 0.75
            color: Palette.colors.text_muted
            maximumLineCount: 1
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }

    Flickable {
        id: view
        objectName: "similar_result_view"
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: column.implicitHeight + 16
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 8
            y: 8
            width: view.width - 16
            spacing: 0
            Repeater {
                model: Reader.similar_rows
                delegate: SimilarEmailRow { width: column.width }
            }
            Loader {
                objectName: "show_more_slot"
                active: Reader.similar_has_more
                visible: active
                width: column.width
                height: active ? 48 : 0
                sourceComponent: ShowMoreRow { view_width: view.width }
            }
            Loader {
                objectName: "unanalysed_slot"
                active: Reader.unanalysed_count > 0
                visible: active
                width: column.width
                height: active && item ? item.implicitHeight : 0
                // The cell is as high as the line's text.
                sourceComponent: UnanalysedNotice {}
            }
        }
    }
    // Shown only while the rows are taller than the list.
    ThinScrollBar {
        objectName: "similar_results_scroll_bar"
        view: view
        x: root.width - width - 2
    }
}
