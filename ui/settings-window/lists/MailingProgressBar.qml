// The progress of a mailing that runs or waits: a 6 px track whose done
// part is the track's own rounded shape cut at the percentage reached:
// rounded at the start, square where it stops, never past the track's end.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: track
    property int row_index: 0
    property string subject: ""
    property int percent: 0
    objectName: "mailing_progress_" + row_index
    implicitHeight: 6
    radius: 3
    color: Palette.colors.border_subtle
    Accessible.role: Accessible.ProgressBar
    Accessible.name: TextFill.fill(ListsTexts.progress_of(Language.language), [subject])
    Accessible.description: String(percent)
    Item {
        width: Math.max(0, Math.min(track.width, track.width * track.percent / 100))
        height: 6
        clip: true
        Rectangle {
            width: track.width
            height: 6
            radius: 3
            color: Palette.colors.accent_fixed
        }
    }
}
