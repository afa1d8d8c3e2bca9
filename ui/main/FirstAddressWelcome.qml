// The content area of a mailbox without any address: an invitation to add
// the first one, whose button opens the account panel.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: view
    objectName: "first_address_welcome"
    signal add_clicked()
    spacing: 12

    Icon {
        x: (view.width - 44) / 2
        size: 44
        source: "mail"
        tint: K.Palette.colors.text_muted
    }

    Text {
        objectName: "welcome_heading"
        width: view.width
        text: K.SharedTexts.add_email_address_title(K.Language.language)
        textFormat: Text.PlainText
        font.family: "Newsreader"
        font.pixelSize: 26
        font.weight: 600
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: K.Palette.colors.text_primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Text {
        objectName: "welcome_explanation"
        width: view.width
        text: K.SharedTexts.connects_to_mailbox_text(K.Language.language)
        textFormat: Text.PlainText
        font: K.Fonts.font(K.Fonts.ui_family, 14.5, Font.Normal)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    PushButton {
        id: add
        objectName: "welcome_add_button"
        kind: PushButton.Primary
        icon: "plus"
        label: K.SharedTexts.add_account_label(K.Language.language)
        // Its preferred width, never wider than the content area: in a
        // narrower one the caption ends in an ellipsis.
        width: Math.min(implicitWidth, view.width)
        height: 32
        x: Math.max(0, view.width - width) / 2
        onClicked: view.add_clicked()
    }
}
