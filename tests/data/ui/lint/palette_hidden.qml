import QtQuick
import Kelvaran.Globals
Rectangle { color: Palette.colors.surface }
