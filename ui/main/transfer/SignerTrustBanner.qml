// Who signed a received package and how far that signature can be
// trusted: one tinted box with a shield and one sentence, all from the
// Transfer global's sender fields.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "signer_trust_banner"
    readonly property int lang: K.Language.language
    readonly property real level: K.Transfer.sender_trust
    readonly property string signer: K.Transfer.sender_label
    function at(n) { return Math.abs(root.level - n) < 1e-6 }
    // The tone and the icon: amber for no or an unverified signature, rose
    // for an invalid one, blue for the user's own, green otherwise.
    readonly property int tone: at(0) || at(4) ? 1 : at(1) ? 2 : at(2) ? 3 : 0
    readonly property string trust_sentence: {
        const l = root.lang
        // Plain concatenation: a signer text with "%" in it stays as it is.
        const piece = (text) => text.split("%1")
        if (at(0)) return K.TransferSendTexts.trust_unsigned(l)
        if (at(1)) {
            const f = piece(K.TransferSendTexts.trust_forged(l))
            return K.TransferSendTexts.trust_invalid(l) + f[0] + root.signer + f[1]
        }
        if (at(2)) return K.TransferSendTexts.trust_self(l)
        const p = piece(at(3) ? (K.Transfer.sender_from_directory ? K.TransferSendTexts.trust_published(l)
                                                                  : K.TransferSendTexts.trust_trusted(l))
                              : K.TransferSendTexts.trust_unverified(l))
        return p[0] + root.signer + p[1]
    }
    readonly property color tone_foreground: tone === 1 ? K.Palette.colors.badge_text_1
        : tone === 2 ? K.Palette.colors.badge_text_2
        : tone === 3 ? K.Palette.colors.text_primary
        : K.Palette.colors.badge_text_0

    readonly property color tone_background: tone === 1 ? K.Palette.colors.badge_background_1
        : tone === 2 ? K.Palette.colors.badge_background_2
        : tone === 3 ? K.Palette.colors.badge_background_3
        : K.Palette.colors.badge_background_0

    implicitHeight: sentence.implicitHeight + 24
    radius: 12
    color: tone_background
    Accessible.role: Accessible.StaticText
    Accessible.name: trust_sentence

    Icon {
        x: 14
        y: 13
        size: 17
        objectName: "signer_trust_icon"
        // One shield outline for all three marks.
        source: root.tone === 1 ? "shield_exclamation" : root.tone === 2 ? "shield_x" : "shield_check"
        tint: root.tone === 3 ? K.Palette.colors.badge_accent_3 : root.tone_foreground
    }
    Text {
        id: sentence
        objectName: "signer_trust_sentence"
        x: 41
        y: 12
        width: Math.max(0, root.width - 41 - 14)
        text: root.trust_sentence
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font: K.Fonts.font("Nunito", 13.5, root.at(1) ? 600 : 400)
        color: root.tone_foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
