// A flow of the devices page, under the row that starts it: its step
// views one under another, 4 px below the row and 14 px above the next.
import QtQuick

Column {
    topPadding: 4
    bottomPadding: 14
    spacing: 8
}
