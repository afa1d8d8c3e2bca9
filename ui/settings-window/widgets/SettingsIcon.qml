// A line icon of ui/icons tinted with one colour, at a given size: the
// settings window's name for the shared `Icon`.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Icon {
}
