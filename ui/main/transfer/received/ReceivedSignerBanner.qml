// Who signed the received package and how far the signature can be
// trusted: one shield and one sentence in the tone of the trust level
// (0 unsigned, 1 invalid, 2 the user's own key, 3 a trusted key, 4 a key
// known only from the package).
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "received_signer_banner"
    readonly property int level: Transfer.sender_trust
    readonly property string signer: Transfer.sender_label
    readonly property bool warn_amber: level === 0 || level === 4
    readonly property string sentence: {
        const l = Language.language
        if (level === 0) return ReceivedTexts.unsigned_file_text(l)
        if (level === 1)
            return ReceivedTexts.invalid_signature_lead(l) + ReceivedTexts.forged_lead(l) + signer + ReceivedTexts.forged_tail(l)
        if (level === 2) return ReceivedTexts.sent_by_you_text(l)
        if (level === 3)
            return ReceivedTexts.signed_by_lead(l) + signer
                   + (Transfer.sender_from_directory ? ReceivedTexts.key_published_tail(l) : ReceivedTexts.trusted_key_tail(l))
        return ReceivedTexts.key_in_name_lead(l) + signer + ReceivedTexts.key_unverified_tail(l)
    }
    readonly property color foreground: warn_amber ? Palette.colors.badge_text_1
                                        : level === 1 ? Palette.colors.badge_text_2
                                        : level === 2 ? Palette.colors.text_primary
                                        : Palette.colors.badge_text_0

    implicitHeight: sentence_text.implicitHeight + 24
    height: implicitHeight
    radius: 12
    color: warn_amber ? Palette.colors.badge_background_1
           : level === 1 ? Palette.colors.badge_background_2
           : level === 2 ? Palette.colors.badge_background_3
           : Palette.colors.badge_background_0
    Accessible.role: Accessible.StaticText
    Accessible.name: sentence

    Icon {
        x: 14
        y: 13
        size: 17
        name: root.warn_amber ? "shield_alert" : root.level === 1 ? "shield_x" : "shield_check"
        tint: root.level === 2 ? Palette.colors.remote_blue_icon : root.foreground
        Accessible.ignored: true
    }
    Text {
        id: sentence_text
        objectName: "received_signer_text"
        x: 41
        y: 12
        width: Math.max(0, root.width - 55)
        text: root.sentence
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pointSize: 13.5 * 0.75
        font.weight: root.level === 1 ? Font.DemiBold : Font.Normal
        color: root.foreground
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
