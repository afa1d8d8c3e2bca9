// The first problem the application found in the event form, one line
// under it: the end before the start, a video link that is not https, or a
// guest address that is not valid.
import Kelvaran.Globals
import QtQuick

Text {
    id: root
    objectName: "event_error_line"
    readonly property int lang: Language.language
    readonly property real code: Composer.event_problem
    height: 26
    verticalAlignment: Text.AlignVCenter
    text: Math.abs(code - 1) < 1e-6 ? InvitationTexts.end_not_after_start_text(lang)
        : Math.abs(code - 2) < 1e-6 ? InvitationTexts.video_link_https_text(lang)
        : InvitationTexts.guest_address_invalid_text(lang)
    textFormat: Text.PlainText
    font.pointSize: 12.5 * 0.75
    color: Palette.colors.danger_text
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
