// The composer's floating pieces over the main window's views, each created
// while its condition holds: the panel, its toast above it and the
// confirmation question above both.
import QtQuick
import Kelvaran.Widgets
import Kelvaran.Globals as K
import Kelvaran.Composer

Item {
    id: host
    objectName: "composer_layer"
    property real available_width: 0
    property real available_height: 0
    property bool compact: false

    width: available_width
    height: available_height

    Loader {
        objectName: "composer_window_slot"
        active: K.Composer.composer_window_visible
        sourceComponent: ComposerWindow {
            available_width: host.available_width
            available_height: host.available_height
            compact: host.compact
        }
    }
    Loader {
        objectName: "composer_toast_slot"
        active: K.Composer.notice_visible
        sourceComponent: Toast {
            text: K.Composer.notice_text
            action_text: K.Composer.notice_cancellable ? K.SharedTexts.undo_label(K.Language.language) : ""
            x: (host.available_width - width) / 2
            y: host.available_height - 44 - 24
            onAction_clicked: K.Composer.notice_action()
        }
    }
    Loader {
        objectName: "composer_confirm_slot"
        active: Math.abs(K.Composer.composer_confirmation) > 1e-6
        sourceComponent: SendConfirmDialog {
            available_width: host.available_width
            available_height: host.available_height
            compact: host.compact
        }
    }
}
