// The text of one message of a digest, under the divider of its unfolded
// card.
import QtQuick
import Kelvaran.Globals as K

WrappedText {
    objectName: "digest_entry_body"
    font_size: 15
    text_color: K.Palette.colors.text_primary
}
