// The paperclip of a message with attachments, a pixel larger than the others.
import Kelvaran.Globals
import QtQuick

RowStateIcon {
    source: "paperclip"
    size: 14
    label: SharedTexts.attachment_icon_label(Language.language)
}
