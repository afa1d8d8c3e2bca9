// The closing notes of a digest, in small muted type.
import QtQuick
import Kelvaran.Globals as K

WrappedLabel {
    objectName: "digest_trailer_text"
    font_size: 12
    color: K.Palette.colors.text_muted
}
