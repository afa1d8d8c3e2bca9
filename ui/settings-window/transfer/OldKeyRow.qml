// One old key: its short fingerprint, when it was replaced and which
// addresses used it, the button that opens its transfer panel (keys with a
// known replacement date only) and the erase button with its inline
// confirmation. Which card confirms, or sends, is kept by the key's text
// in ServiceAccountGlobal, so at most one of each is open.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: root
    required property int index
    required property string address
    required property string key
    required property string date
    required property string fingerprint
    required property int count
    readonly property bool confirming: ServiceAccountGlobal.old_key_erasing === root.key
    readonly property bool sending: ServiceAccountGlobal.old_key_transfer_fingerprint === root.key
    readonly property string summary: {
        const lang = Language.language
        const first = root.date !== "" ? AccountKeyTexts.old_key_replaced_on(lang).arg(root.date)
                                       : AccountKeyTexts.old_key_undated(lang)
        const who = Math.abs(root.count - 1) < 1e-6 ? root.address
                  : root.count === 0 ? AccountKeyTexts.old_key_no_address(lang).arg(root.count)
                  : AccountKeyTexts.old_key_addresses(lang).arg(root.count)
        return first + " \u00b7 " + who
    }

    objectName: "old_key_row_" + index
    implicitHeight: stack.implicitHeight + 24 + 2
    height: implicitHeight
    radius: 12
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle

    ColumnLayout {
        id: stack
        x: 12
        y: 12
        width: Math.max(0, root.width - 24)
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ColumnLayout {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignTop
                spacing: 0
                Text {
                    objectName: "old_key_fingerprint"
                    Layout.fillWidth: true
                    text: root.fingerprint
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Fonts.font(Fonts.mono_family, 12.5, 400)
                    color: Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "old_key_summary"
                    Layout.fillWidth: true
                    text: root.summary
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Fonts.font("Nunito", 12.5, 400)
                    color: Palette.colors.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            // Only a key replaced on a known day can be sent on.
            Loader {
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 32
                Layout.preferredHeight: 32
                active: root.date !== ""
                visible: active
                sourceComponent: SquareIconButton {
                    objectName: "old_key_transfer_button"
                    size: 32
                    icon_size: 16
                    icon_color: Palette.colors.text_secondary
                    faded_when_disabled: true
                    icon: "cloud_upload"
                    label: AccountKeyTexts.send_old_key_label(Language.language)
                    active: root.sending
                    onClicked: {
                        ServiceAccountGlobal.old_key_transfer_code = ""
                        ServiceAccountGlobal.old_key_transfer_fingerprint = root.sending ? "" : root.key
                    }
                }
            }
            SquareIconButton {
                objectName: "old_key_erase_button"
                size: 32
                icon_size: 16
                faded_when_disabled: true
                Layout.alignment: Qt.AlignTop
                icon: "trash"
                label: AccountKeyTexts.erase_old_key_label(Language.language)
                icon_color: Palette.colors.old_key_erase_icon
                onClicked: ServiceAccountGlobal.old_key_erasing = root.key
            }
        }
        Loader {
            Layout.fillWidth: true
            active: root.confirming
            visible: active
            sourceComponent: ColumnLayout {
                width: stack.width
                spacing: 6
                SettingsBodyText {
                    objectName: "old_key_erase_question"
                    Layout.fillWidth: true
                    font_size: 13
                    text: AccountKeyTexts.erase_old_key_question(Language.language)
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 32
                    spacing: 8
                    SettingsButton {
                        objectName: "old_key_erase_confirm"
                        Layout.minimumWidth: 40
                        danger: true
                        text: AccountKeyTexts.erase_old_key_button(Language.language)
                        onClicked: ServiceAccountGlobal.erase_old_key(root.key)
                    }
                    SettingsButton {
                        objectName: "old_key_erase_cancel"
                        Layout.minimumWidth: 40
                        text: AccountKeyTexts.cancel_label(Language.language)
                        onClicked: ServiceAccountGlobal.old_key_erasing = ""
                    }
                    Item { Layout.fillWidth: true }
                }
            }
        }
        Loader {
            Layout.fillWidth: true
            active: root.sending
            visible: active
            sourceComponent: OldKeyTransferPanel { width: stack.width }
        }
    }
}
