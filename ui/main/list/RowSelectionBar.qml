// The accent bar at the left edge of the selected row, outside the
// all-accounts view (there the account strip takes the same column).
import Kelvaran.Globals
import QtQuick

Rectangle {
    width: 3
    height: 81
    color: Palette.colors.accent_fixed
}
