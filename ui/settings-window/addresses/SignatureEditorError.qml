// The editor's note that a signature needs a name and a content.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsBodyText {
    objectName: "signature_required_note"
    text: AddressTexts.name_and_content_required(Language.language)
    font_size: 12.5
    color: Palette.colors.danger
}
