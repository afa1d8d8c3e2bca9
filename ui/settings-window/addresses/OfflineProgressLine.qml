// Where the running download stands: the folder, its position among the
// download's folders, the stage and the counts, over a thin bar that fills
// once per folder and stage.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: progress
    readonly property real fraction: SettingsState.offline_total > 0
                                     ? SettingsState.offline_done / SettingsState.offline_total : 0
    readonly property string stage: Math.abs(SettingsState.offline_bodies_phase - 1) < 1e-6
                                    ? AddressTexts.stage_contents(Language.language)
                                    : AddressTexts.stage_lists(Language.language)

    implicitHeight: line.implicitHeight + 6 + 6 + 12

    Text {
        id: line
        objectName: "offline_progress_line"
        x: 16
        width: Math.max(0, progress.width - 32)
        text: TextFill.fill(AddressTexts.progress_line(Language.language),
                            [SettingsState.offline_folder, SettingsState.offline_folder_number,
                             SettingsState.offline_folder_count, progress.stage, SettingsState.offline_done,
                             SettingsState.offline_total])
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Fonts.font("Nunito", 12.5, 400)
        color: Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Rectangle {
        id: track
        objectName: "offline_progress_track"
        x: 16
        y: line.implicitHeight + 6
        width: Math.max(0, progress.width - 32)
        height: 6
        radius: 3
        color: Palette.colors.hover_background
        Rectangle {
            objectName: "offline_progress_fill"
            width: track.width * Math.max(0, Math.min(1, progress.fraction))
            height: 6
            radius: 3
            color: Palette.colors.accent_fixed
        }
    }
}
