// The update banner's row while installing: the version with the current
// step, and a green bar under it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    objectName: "update_progress_row"
    // The current step's text, as the banner words it.
    property string step_text: ""
    spacing: 5
    Text {
        objectName: "update_progress_title"
        textFormat: Text.PlainText
        width: root.width
        elide: Text.ElideRight
        text: DesktopTexts.update_title_prefix(Language.language) + Updater.new_version + " \u2014 " + root.step_text
        color: Palette.colors.update_text
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    ProgressBar {
        width: root.width
        height: 6
        progress: Updater.update_progress
        status_label: root.step_text
        fill_color: Palette.colors.live_dot
    }
}
