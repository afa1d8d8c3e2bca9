// The composer's notice in the inline reply (a refused send, where a draft
// was kept...): its text in a rose bordered label.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

BorderedLabel {
    objectName: "inline_reply_notice"
    text: SharedTexts.send_status_text(Composer.composer_notice.kind, Composer.composer_notice.text,
                                       Composer.composer_notice.detail, Composer.composer_notice.count,
                                       Language.language)
    background: Palette.colors.error_notice_background
    border_color: Palette.colors.error_notice_border
    text_color: Palette.colors.danger_text
}
