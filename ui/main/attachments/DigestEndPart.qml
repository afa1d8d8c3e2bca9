// What follows the last message of a digest (the list's closing notes):
// an "End of digest" disclosure button and, while unfolded, the text. The
// fold lives in the application's record; a click asks it to flip.
import QtQuick
import Kelvaran.Globals as K

Column {
    id: root
    objectName: "digest_trailer"
    property string text: ""
    property bool open: false
    property int message_index: 0

    spacing: 4
    SectionToggleHeader {
        width: root.width
        text: K.SharedTexts.digest_end_label(K.Language.language)
        open: root.open
        onClicked: K.Reader.toggle_digest_section(root.message_index, -2)
    }
    Loader {
        active: root.open
        visible: active
        width: root.width
        sourceComponent: DigestTrailerText {
            width: root.width
            text: root.text
        }
    }
}
