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

    // Files dragged from the desktop over the window: the application says
    // whether the open draft takes them (the drop overlay follows) and
    // attaches what is dropped. The area takes drops with no composer shown
    // as well, so that the application hears of each one (and logs it
    // ignored) rather than the window refusing it unseen.
    DropArea {
        objectName: "composer_drop_area"
        anchors.fill: parent
        onEntered: function(drag) {
            drag.accepted = drag.hasUrls
            if (drag.hasUrls) K.Composer.drop_hover_changed(true)
        }
        onExited: K.Composer.drop_hover_changed(false)
        onDropped: function(drop) {
            if (!drop.hasUrls) return
            drop.accept(Qt.CopyAction)
            for (let i = 0; i < drop.urls.length; ++i) K.Composer.file_dropped(String(drop.urls[i]))
        }
    }

    Loader {
        objectName: "composer_window_slot"
        active: K.Composer.composer_window_visible
        sourceComponent: ComposerWindow {
            host_width: host.available_width
            host_height: host.available_height
            fill_host: host.compact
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
            onAction_clicked: K.Composer.undo_send_clicked()
        }
    }
    Loader {
        objectName: "composer_confirm_slot"
        active: Math.abs(K.Composer.composer_confirmation) > 1e-6
        sourceComponent: SendConfirmDialog {
            available_width: host.available_width
            available_height: host.available_height
        }
    }
}
