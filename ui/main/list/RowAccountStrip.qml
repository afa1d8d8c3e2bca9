// The account's colour down the left edge of a row of the all-accounts
// view, in the column the selection bar uses elsewhere.
import Kelvaran.Globals
import QtQuick

Rectangle {
    property var row: null
    width: 3
    height: 81
    color: row ? row.account_color : "transparent"
}
