// The note of a list editor under its input line, such as why a text was
// refused; the editor builds it only while there is something to say.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsMutedText {
    objectName: "list_editor_note"
    color: Palette.colors.danger
}
