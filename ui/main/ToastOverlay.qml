// The main window's toast: the shared bar centred at the bottom of the
// window, its top 68 px above the bottom edge (the 44 px bar ends 24 px
// above it), offering Undo while the toast has an action. While the
// composer's own notice stands at that place, the toast stands 8 px above
// it, so that the two are stacked and each can be read and reached.
import QtQuick
import Kelvaran.Globals as K

Toast {
    property bool has_undo: false
    property real window_width: 0
    property real window_height: 0
    action_text: has_undo ? K.SharedTexts.undo_label(K.Language.language) : ""
    x: (window_width - width) / 2
    y: window_height - 68 - (K.Composer.notice_visible ? height + 8 : 0)
}
