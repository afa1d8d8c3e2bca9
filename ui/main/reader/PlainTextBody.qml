// The body of a message shown as text: the notice of a page given up for
// it, then the text itself, selectable, or "(empty message)" when it has
// none. The text is laid out and painted on a thread of its own, only
// around the stretch on screen, so a text of any length opens at once.
import QtQuick
import Kelvaran.Globals as K

Column {
    id: root
    property var message
    // The list the conversation scrolls in.
    property Flickable view
    readonly property int lang: K.Language.language
    spacing: 6
    Text {
        objectName: "reader_text_notice"
        visible: text !== ""
        width: parent.width
        text: root.message.text_notice
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: !visible
    }
    K.TextPage {
        id: text_page
        objectName: "reader_plain_text"
        width: parent.width
        height: Math.max(page_height, 20)
        text: root.message.text_whole !== "" ? root.message.text_whole
                                           : K.SharedTexts.empty_message_text(root.lang)
        // Every text wraps at word boundaries to the view's width (a word
        // wider than the view is broken), in the face and size of the page
        // a text with quotes or a signature is painted in (15 px of the
        // desktop's sans-serif): the messages of one conversation read
        // alike, whichever way each is shown.
        fixed_width: false
        font_family: "sans-serif"
        pixel_size: 15
        color: K.Palette.colors.text_primary
        selection_color: K.Palette.colors.selected_background
        function follow_view() {
            if (!root.view) {
                visible_top = 0
                visible_height = 100000
                return
            }
            const top = mapToItem(root.view.contentItem, 0, 0).y
            visible_top = Math.max(0, root.view.contentY - top)
            visible_height = root.view.height
        }
        Connections {
            target: root.view
            function onContentYChanged() { text_page.follow_view() }
            function onHeightChanged() { text_page.follow_view() }
        }
        onYChanged: follow_view()
        Component.onCompleted: follow_view()
        // A text field that can be read and selected but not changed,
        // whose value is the text shown.
        Accessible.role: Accessible.EditableText
        Accessible.readOnly: true
        Accessible.name: accessible_text
        Accessible.description: K.SharedTexts.message_content_text(root.lang)
    }
}
