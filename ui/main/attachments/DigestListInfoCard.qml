// The list's own introduction at the top of a digest: a card with the
// "About this list" disclosure button and, while unfolded, the text. The
// fold lives in the application's record; a click asks it to flip.
import QtQuick
import Kelvaran.Globals as K

Rectangle {
    id: root
    objectName: "digest_about"
    property string text: ""
    property bool open: false
    property int message_index: 0

    // The column's 10-px paddings, and 20 px more below it.
    implicitHeight: column.implicitHeight + 20 + 20
    radius: 12
    border.width: 1
    border.color: K.Palette.colors.border_subtle
    color: K.Palette.colors.surface

    // The list's text under the title while the card is open.
    component DigestListInfoBody: Item {
        implicitHeight: body.implicitHeight
        height: implicitHeight
        WrappedText {
            id: body
            objectName: "digest_about_text"
            width: parent.width
            text: root.text
        }
    }

    Column {
        id: column
        x: 16
        y: 10
        width: root.width - 32
        spacing: 6
        SectionToggleHeader {
            objectName: "digest_about_title"
            width: column.width
            text: K.SharedTexts.digest_about_label(K.Language.language)
            open: root.open
            onClicked: K.Reader.toggle_digest_section(root.message_index, -1)
        }
        Loader {
            active: root.open
            visible: active
            width: column.width
            sourceComponent: DigestListInfoBody {
                width: column.width
            }
        }
    }
}
