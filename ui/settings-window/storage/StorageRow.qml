// One line of the storage and updates cards: a divider (none for the first
// line of a card), the label block, the trailing control, and the help
// paragraph under it while its tip is open.
import QtQuick
import Kelvaran.Widgets

CardSettingLine {
    text_name: "storage_row_text"
}
