// The closing notes of a digest, in small muted type.
import QtQuick
import Kelvaran.Globals as K

WrappedText {
    objectName: "digest_trailer_text"
    font_size: 12
    text_color: K.Palette.colors.text_muted
}
