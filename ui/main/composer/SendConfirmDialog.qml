// The question asked over the composer before a risky step: discarding the
// draft (1), sending a newsletter from a domain with DNS problems or whose
// check gave no verdict (3) or sending unencrypted (any other kind). It never closes itself: each answer
// goes to the application, which sets the kind back to 0.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    objectName: "send_confirm_dialog"
    property real available_width: 0
    property real available_height: 0

    readonly property real kind: Composer.composer_confirmation
    readonly property bool discard: Math.abs(kind - 1) < 1e-6
    readonly property bool newsletter: Math.abs(kind - 3) < 1e-6
    readonly property string title: discard ? ComposerViewTexts.discard_question(Language.language)
        : newsletter ? ComposerViewTexts.newsletter_question(Language.language)
        : ComposerViewTexts.unencrypted_question(Language.language)
    readonly property string confirm_label: discard ? ComposerViewTexts.discard_confirm_label(Language.language)
        : newsletter ? ComposerViewTexts.newsletter_confirm_label(Language.language)
        : ComposerViewTexts.unencrypted_confirm_label(Language.language)
    readonly property string message: discard ? ComposerViewTexts.discard_explanation(Language.language)
        : newsletter ? fill(Composer.newsletter_domain_unchecked ? ComposerViewTexts.domain_unchecked_text(Language.language)
                                                                 : ComposerViewTexts.dns_problem_text(Language.language),
                            Composer.dns_problem_domain, Composer.dns_problems)
        : fill(Composer.quote_removed ? ComposerViewTexts.quote_removed_text(Language.language)
                                      : ComposerViewTexts.quotes_encrypted_text(Language.language),
               Composer.missing_key_recipients, "")

    // Puts the values in place of %1 and %2 without reading the values again,
    // so a value holding "%2" stays as it is.
    function fill(pattern, first, second) {
        return pattern.split("%1").map(part => part.split("%2").join(second)).join(first)
    }

    // Backing out: "Keep writing", Escape and the backdrop all end here.
    signal cancel()
    onCancel: Composer.confirmation_dismissed()

    function confirm() {
        // The handler of send_confirmed reads the kind still shown.
        if (discard) Composer.discard_confirmed()
        else Composer.send_confirmed()
    }

    width: available_width
    height: available_height

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.dialog_backdrop
        MouseArea {
            objectName: "confirm_backdrop"
            anchors.fill: parent
            onClicked: root.cancel()
        }
    }
    Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 14
        blur: 24
        color: Palette.colors.dialog_shadow
    }
    // The card holds the keyboard while the question is asked, over the
    // floating panel as over the one that fills the window: Escape backs
    // out, Tab goes between its two answers, and no key reaches the draft
    // behind; the keyboard goes back to the draft once it is answered.
    ModalScope {
        id: card
        objectName: "confirm_card"
        width: Math.min(root.available_width - 32, 440)
        height: content.implicitHeight + 40
        x: (root.available_width - width) / 2
        y: (root.available_height - height) / 2
        Accessible.role: Accessible.Dialog
        Accessible.name: root.title
        onEscape_pressed: root.cancel()
        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Palette.colors.surface
        }
        MouseArea { anchors.fill: parent }

        Column {
            id: content
            x: 20
            y: 20
            width: card.width - 40
            spacing: 14
            Text {
                objectName: "confirm_title"
                textFormat: Text.PlainText
                width: parent.width
                text: root.title
                wrapMode: Text.Wrap
                font.pointSize: 17 * 0.75
                font.weight: Font.Bold
                color: Palette.colors.text_primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                objectName: "confirm_message"
                textFormat: Text.PlainText
                width: parent.width
                text: root.message
                wrapMode: Text.Wrap
                font.pointSize: 13.5 * 0.75
                color: Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                PushButton {
                    objectName: "keep_writing"
                    width: implicitWidth
                    label: ComposerViewTexts.keep_writing_label(Language.language)
                    onClicked: root.cancel()
                }
                PushButton {
                    objectName: "confirm_button"
                    width: implicitWidth
                    kind: PushButton.Primary
                    label: root.confirm_label
                    onClicked: root.confirm()
                }
            }
        }
    }
}
