// A mailing-list digest in place of the message's text: the list's
// introduction (folded), the contents card, one card per message and the
// end of the digest (folded). Folds live in the application's record.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: root
    objectName: "digest_view"
    property var digest
    property int message_index: 0
    property Flickable view
    readonly property int lang: K.Language.language
    readonly property var entries: digest && digest.entries ? digest.entries : []
    readonly property int count: entries.length
    // The entry whose card is to come into view; -1 for none. The card is
    // brought into view at once and the value goes back to -1, so that the
    // same line pressed again scrolls again.
    property int target_entry: -1
    onTarget_entryChanged: {
        if (target_entry < 0)
            return
        const card = cards.itemAt(target_entry)
        if (card)
            card.bring_into_view()
        target_entry = -1
    }

    spacing: 12

    Loader {
        active: root.digest ? root.digest.list_info !== "" : false
        visible: active
        width: root.width
        sourceComponent: DigestListInfoCard {
            width: root.width
            text: root.digest.list_info
            open: root.digest.list_info_open
            message_index: root.message_index
        }
    }
    Rectangle {
        objectName: "digest_contents"
        width: root.width
        height: contents.implicitHeight + 24 + 24
        radius: 12
        border.width: 1
        border.color: K.Palette.colors.border_subtle
        color: K.Palette.colors.surface
        Column {
            id: contents
            x: 16
            y: 12
            width: root.width - 32
            spacing: 2
            Row {
                height: 22
                spacing: 8
                Icon {
                    y: 4
                    source: "layers"
                    size: 14
                    tint: K.Palette.colors.text_secondary
                }
                Text {
                    objectName: "digest_title"
                    height: 22
                    width: contents.width - 22
                    text: K.SharedTexts.digest_title_text(root.count, root.lang)
                    textFormat: Text.PlainText
                    clip: true
                    verticalAlignment: Text.AlignVCenter
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                    color: K.Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: K.SharedTexts.digest_contents_label(root.lang)
                }
            }
            Repeater {
                model: root.entries
                delegate: DigestContentsRow {
                    required property var modelData
                    required property int index
                    width: contents.width
                    entry: modelData
                    entry_number: index
                    onJump: root.target_entry = index
                }
            }
        }
    }
    Repeater {
        id: cards
        model: root.entries
        delegate: DigestEntryCard {
            required property var modelData
            required property int index
            width: root.width
            height: implicitHeight
            entry: modelData
            entry_index: index
            message_index: root.message_index
            view: root.view
        }
    }
    Loader {
        active: root.digest ? root.digest.end_text !== "" : false
        visible: active
        width: root.width
        sourceComponent: DigestEndPart {
            width: root.width
            text: root.digest.end_text
            open: root.digest.end_open
            message_index: root.message_index
        }
    }
}
