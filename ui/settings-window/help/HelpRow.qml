// One line of the help page's cards: a divider (none for the first line
// of a card), the title with an optional description and help, the control
// at the right, 8 px below the line's top, and the help under it while open.
import QtQuick
import Kelvaran.Widgets

CardSettingLine {
    text_name: "help_row_text"
}
