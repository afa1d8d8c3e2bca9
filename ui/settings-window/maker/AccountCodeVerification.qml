// The code step: the address being confirmed, whether a code went out (or
// is read by this program from its own mailbox) and the address its mail
// comes from when the service names it, the code field, Verify,
// Resend with its countdown and Cancel. The developer line exists only when
// the handler puts a code there, which a release build never does.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "sign_in_code_form"
    readonly property bool code_sent: !AccountSessionGlobal.code_send_failed
    readonly property bool automatic: AccountSessionGlobal.awaiting_code
    readonly property int wait: AccountSessionGlobal.resend_seconds
    readonly property string address: AccountSessionGlobal.verify_address

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 10
        Text {
            objectName: "code_title"
            Layout.fillWidth: true
            text: TextFill.fill(MakerTexts.verify_title(Language.language), [root.address])
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Fonts.font("Nunito", 14.5, 700)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsBodyText {
            objectName: "code_status"
            Layout.fillWidth: true
            color: Palette.colors.text_secondary
            text: root.code_sent && root.automatic ? SettingsStrings.code_sent_to(root.address, Language.language)
                  : root.code_sent ? MakerTexts.code_sent_status(Language.language)
                  : AccountSessionGlobal.code_sending ? MakerTexts.code_sending_status(Language.language)
                  : MakerTexts.code_not_sent_status(Language.language)
        }
        Loader {
            active: AccountSessionGlobal.verify_sender !== ""
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
                SettingsBodyText {
                    objectName: "code_sender_line"
                    font_size: 12.5
                    color: Palette.colors.text_muted
                    text: TextFill.fill(MakerTexts.code_sender(Language.language), [AccountSessionGlobal.verify_sender])
                }
            }
        }
        Loader {
            active: AccountSessionGlobal.code_request_count >= 2 && root.code_sent && !root.automatic
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
                SettingsStatusBadge {
                    objectName: "code_new_notice"
                    text: visible ? MakerTexts.new_code_notice(Language.language) : ""
                }
            }
        }
        Loader {
            active: root.automatic
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
                SettingsBodyText {
                    objectName: "code_manual_entry_label"
                    font_size: 12.5
                    color: Palette.colors.text_muted
                    text: MakerTexts.enter_it_yourself_label(Language.language)
                }
            }
        }
        SettingsStatusBadge {
            objectName: "code_auto_error"
            Layout.fillWidth: true
            alert: true
            text: AccountSessionGlobal.session_code_error === "" ? ""
                  : SettingsStrings.auto_verification_failed(AccountSessionGlobal.session_code_error, Language.language)
        }
        SettingsStatusBadge {
            objectName: "code_verified_note"
            Layout.fillWidth: true
            alert: true
            text: AccountSessionGlobal.verified_note === "" ? ""
                  : TextFill.fill(MakerTexts.address_verified_note(Language.language), [AccountSessionGlobal.verified_note])
        }
        Loader {
            active: AccountSessionGlobal.session_dev_code !== ""
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
                Text {
                    objectName: "code_dev_line"
                    text: TextFill.fill(MakerTexts.dev_code(Language.language), [AccountSessionGlobal.session_dev_code])
                    textFormat: Text.PlainText
                    font: Fonts.font("Nunito", 12.5, 400)
                    color: Palette.colors.dev_code_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        SettingsTextField {
            objectName: "code_field"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            placeholder: "123 456"
            label: MakerTexts.verification_code_label(Language.language)
            text: AccountSessionGlobal.session_code_input
            onTextChanged: if (AccountSessionGlobal.session_code_input !== text) AccountSessionGlobal.session_code_input = text
            onAccepted: AccountSessionGlobal.submit_code()
        }
        SettingsStatusBadge {
            objectName: "code_error"
            Layout.fillWidth: true
            alert: true
            text: AccountSessionGlobal.form_error
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SettingsChoiceChip {
                objectName: "code_verify"
                enabled: !AccountSessionGlobal.busy && AccountSessionGlobal.session_code_input !== ""
                text: MakerTexts.verify_label(Language.language)
                onClicked: AccountSessionGlobal.submit_code()
            }
            SettingsButton {
                objectName: "code_resend"
                enabled: !AccountSessionGlobal.busy && root.wait <= 0
                text: root.wait < 1 ? MakerTexts.resend_code(Language.language)
                                    : MakerTexts.resend_code_wait(Language.language).replace("%1", root.wait)
                onClicked: AccountSessionGlobal.resend_code()
            }
            SettingsButton {
                objectName: "code_cancel"
                text: MakerTexts.cancel_label(Language.language)
                onClicked: AccountSessionGlobal.reset_form()
            }
            Item { Layout.fillWidth: true }
        }
        Loader {
            active: root.code_sent
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component {
                SettingsBodyText {
                    objectName: "code_spam_hint"
                    font_size: 12.5
                    color: Palette.colors.text_muted
                    text: MakerTexts.spam_hint(Language.language)
                }
            }
        }
    }
}
