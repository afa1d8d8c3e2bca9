// Enabling secure transfers for an address on this device, the last page
// of the account setup: a green check badge and, under it, a card that
// follows PassEnrolment: the check of the maker account, the account
// choice, the enable button, verification, the transfer from another
// device, the key's generation and the result. Every button is a callback
// of PassEnrolment; the panel keeps no state.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Item {
    id: root
    objectName: "transfer_enable_panel"
    // The width of the view that hosts the panel.
    property real host_width: 460
    readonly property int lang: K.Language.language
    readonly property real panel_width: Math.min(host_width - 32, 460) - 50
    readonly property real column_width: panel_width - 24
    // Side by side only in a wide card that keeps both labels whole: the
    // accent button's 14-px paddings, 8 px between, the outlined one's 12.
    readonly property bool wide: panel_width >= 380
        && create_label.advanceWidth + 28 + 8 + have_label.advanceWidth + 24 <= column_width
    TextMetrics {
        id: create_label
        font.pointSize: 13.5 * 0.75
        font.weight: Font.DemiBold
        text: K.SharedTexts.create_service_account_label(root.lang)
    }
    TextMetrics {
        id: have_label
        font.pointSize: 13.5 * 0.75
        font.weight: Font.DemiBold
        text: K.SharedTexts.have_service_account_label(root.lang)
    }
    readonly property real step: K.PassEnrolment.enrol_step
    readonly property string address: K.PassEnrolment.enrol_address
    function at(n) { return Math.abs(root.step - n) < 1e-6 }
    // With no offer running (step 0) only the badge shows: the card is 0
    // high and hidden with every row it holds, its message line too, so a
    // message left from an earlier offer never shows without an offer to
    // belong to.
    readonly property bool card_shown: !at(0)

    width: panel_width
    implicitWidth: panel_width
    implicitHeight: 56 + (card_shown ? column.implicitHeight + 24 : 0)

    // The account choice, side by side in a wide card: the accent button
    // as wide as its label, the outlined one taking the rest of the column.
    Component {
        id: choice_side_by_side
        RowLayout {
            objectName: "enrol_account_choice"
            spacing: 8
            AccentButton {
                objectName: "enrol_create_account"
                caption_announced: true
                Layout.preferredHeight: 34
                text: K.SharedTexts.create_service_account_label(root.lang)
                onClicked: K.PassEnrolment.enrol_create_account()
            }
            IconNote {
                objectName: "enrol_sign_in"
                Layout.fillWidth: true
                Layout.minimumWidth: 40
                Layout.preferredHeight: 32
                Layout.alignment: Qt.AlignTop
                text: K.SharedTexts.have_service_account_label(root.lang)
                onClicked: K.PassEnrolment.enrol_sign_in()
            }
        }
    }
    // Stacked in a narrow card: both buttons as wide as the column, whatever
    // their labels would take, so that neither runs past the card's edge;
    // the outlined one keeps 40 px in a column narrower than that. The pair
    // keeps its 74 px and places the outlined button 42 px down even when
    // the column leaves the accent button no width at all.
    Component {
        id: choice_stacked
        Item {
            objectName: "enrol_account_choice"
            implicitHeight: 34 + 8 + 32
            AccentButton {
                objectName: "enrol_create_account"
                caption_announced: true
                width: Math.max(root.column_width, 0)
                text: K.SharedTexts.create_service_account_label(root.lang)
                onClicked: K.PassEnrolment.enrol_create_account()
            }
            IconNote {
                objectName: "enrol_sign_in"
                y: 34 + 8
                width: Math.max(root.column_width, 40)
                text: K.SharedTexts.have_service_account_label(root.lang)
                onClicked: K.PassEnrolment.enrol_sign_in()
            }
        }
    }

    Item {
        width: root.panel_width
        height: 56
        Rectangle {
            x: Math.max(root.panel_width - 56, 0) / 2
            width: 56
            height: 56
            radius: 28
            color: K.Palette.colors.enrol_badge_background
            Icon {
                x: 14
                y: 14
                size: 28
                source: "check"
                tint: K.Palette.colors.enrol_badge_icon
            }
        }
    }
    Rectangle {
        objectName: "transfer_enable_card"
        y: 56
        visible: root.card_shown
        width: root.panel_width
        height: visible ? column.implicitHeight + 24 : 0
        radius: 12
        color: K.Palette.colors.enrol_card_background
        border.width: 1
        border.color: K.Palette.colors.enrol_card_border
        ColumnLayout {
            id: column
            x: 12
            y: 12
            width: root.column_width
            spacing: 8
            RowLayout {
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                spacing: 8
                Icon {
                    Layout.alignment: Qt.AlignTop
                    size: 16
                    source: "shield_check"
                    tint: K.Palette.colors.accent_fixed
                }
                Text {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 20
                    text: "KelvPass"
                    textFormat: Text.PlainText
                    verticalAlignment: Text.AlignVCenter
                    font: K.Fonts.font("Nunito", 14, 600)
                    color: K.Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            // Each row exists only while its step (or its message) is
            // shown; an absent row takes no room and no spacing.
            Loader {
                Layout.fillWidth: true
                active: root.at(1) || root.at(7)
                visible: active
                sourceComponent: HintText {
                    objectName: "enrol_progress"
                    font_size: 13
                    color: K.Palette.colors.text_secondary
                    text: root.at(1) ? K.TransferSendTexts.enrol_checking(root.lang) : K.TransferSendTexts.enrol_generating(root.lang)
                }
            }
            Loader {
                Layout.fillWidth: true
                active: root.at(2)
                visible: active
                sourceComponent: HintText {
                    objectName: "enrol_already"
                    font_size: 13
                    color: K.Palette.colors.enrol_success_text
                    text: K.TransferSendTexts.enrol_already(root.lang).arg(root.address)
                }
            }
            Loader {
                Layout.fillWidth: true
                active: root.at(8)
                visible: active
                sourceComponent: HintText {
                    objectName: "enrol_enabled"
                    font_size: 13
                    color: K.Palette.colors.enrol_success_text
                    text: K.TransferSendTexts.enrol_done(root.lang).arg(root.address)
                }
            }
            Loader {
                Layout.fillWidth: true
                active: root.at(3)
                visible: active
                sourceComponent: root.wide ? choice_side_by_side : choice_stacked
            }
            // The single buttons take their label's width, at most the column's.
            Loader {
                active: root.at(4)
                visible: active
                Layout.preferredHeight: 34
                Layout.maximumWidth: root.column_width
                sourceComponent: AccentButton {
                    objectName: "enrol_enable"
                    caption_announced: true
                    text: K.TransferSendTexts.enrol_enable(root.lang).arg(root.address)
                    onClicked: K.PassEnrolment.enrol_enable()
                }
            }
            Loader {
                active: root.at(5)
                visible: active
                Layout.preferredHeight: 34
                Layout.maximumWidth: root.column_width
                sourceComponent: AccentButton {
                    objectName: "enrol_verify"
                    caption_announced: true
                    text: K.SharedTexts.verify_label(root.lang)
                    onClicked: K.PassEnrolment.enrol_verify()
                }
            }
            Loader {
                active: root.at(6)
                visible: active
                Layout.preferredHeight: 34
                Layout.maximumWidth: root.column_width
                sourceComponent: AccentButton {
                    objectName: "enrol_from_device"
                    caption_announced: true
                    text: K.TransferSendTexts.enrol_from_device(root.lang)
                    onClicked: K.PassEnrolment.enrol_transfer_from_device()
                }
            }
            Loader {
                Layout.fillWidth: true
                active: K.PassEnrolment.enrol_message !== ""
                visible: active
                sourceComponent: HintText {
                    objectName: "enrol_message"
                    font_size: 12
                    color: K.Palette.colors.danger
                    text: K.PassEnrolment.enrol_message
                }
            }
        }
    }
}
