// The amber box of a reply to an encrypted email that will go out
// unencrypted: why it cannot be encrypted, what becomes of the quote of
// the encrypted email, and while the quote is still there the button that
// removes it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: root
    // The width of the slot that holds the row.
    property real slot_width: 0
    readonly property real lang: Language.language
    readonly property color muted: Palette.colors.text_secondary
    readonly property color warning_text: Palette.colors.google_notice_refused_text
    readonly property bool offer_remove_quote: Composer.reply_quotes_encrypted && !Composer.quote_removed
    objectName: "reply_security_unencrypted"
    width: root.slot_width
    implicitHeight: warning.implicitHeight + 20
    radius: 8
    color: Palette.colors.badge_background_1
    border.width: 1
    border.color: Palette.colors.reply_notice_border

    ColumnLayout {
        id: warning
        x: 12
        y: 10
        width: parent.width - 24
        spacing: 4
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            // The padlock sits 2 px below the line's top but its cell
            // stays 14 px high, so a one-line title alone sets the
            // line's height.
            Item {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
                Icon {
                    objectName: "reply_security_unencrypted_icon"
                    y: 2
                    source: "lock_open"
                    size: 14
                    tint: root.warning_text
                }
            }
            Text {
                objectName: "reply_security_unencrypted_title"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: Composer.encryption_unsupported_here
                      ? SharedTexts.unencrypted_device_title(root.lang)
                      : SharedTexts.unencrypted_no_key_title(root.lang).split("%1").join(Composer.missing_key_recipients)
                wrapMode: Text.Wrap
                font.pointSize: 13 * 0.75
                font.weight: Font.Bold
                color: root.warning_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        Text {
            objectName: "reply_security_unencrypted_body"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.leftMargin: 20
            text: Composer.quote_removed ? SharedTexts.quote_removed_sentence(root.lang)
                                         : SharedTexts.quote_readable_sentence(root.lang)
            wrapMode: Text.Wrap
            font.pointSize: 13 * 0.75
            color: root.warning_text
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Loader {
            active: root.offer_remove_quote
            visible: active
            Layout.leftMargin: 20
            Layout.preferredWidth: item ? item.width : 0
            Layout.preferredHeight: active ? 30 : 0
            sourceComponent: RemoveQuoteButton {}
        }
    }
}
