// The reader pane: the opened message, or its conversation as a column of
// entries, each in the form its row asks for (ReaderEntryItem).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: pane
    objectName: "reader_view"
    // A message shown alone sits on the page colour its body is painted
    // for; the cards of a conversation stand out from the window colour.
    color: K.Reader.conversation_size === 1 ? K.Palette.colors.surface : K.Palette.colors.window_background
    clip: true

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
        topMargin: 16
        bottomMargin: 16
        spacing: 12
        model: K.Reader.reader_rows
        boundsBehavior: Flickable.StopAtBounds

        delegate: ReaderEntryItem {
            required property var row
            x: 32
            width: list.width - 64
            height: implicitHeight
            entry: row
            view: list
        }
    }
}
