// The security details of one message over the reader area: a status badge
// with the summary, the explanation sentence, the technical rows of the
// signature or the encryption, the sender's key on offer, and the question
// asked before a contact's key is replaced. Every action is a `Reader`
// callback carrying the record's entry index.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick
import QtQuick.Layouts

ModalScope {
    id: root
    // Holds the keyboard while open; Tab goes round its controls.
    holds_keys: false
    onEscape_pressed: {
        if (root.details.key_change_pending) root.key_change_answered(false)
        else root.close()
    }
    readonly property var details: Reader.security_details
    readonly property real lang: Language.language
    readonly property int level: details.level === SecurityLevel.Good || details.level === SecurityLevel.Warning
                                  || details.level === SecurityLevel.Failure ? details.level : SecurityLevel.Information
    readonly property string heading: details.title_as_notice ? SharedTexts.message_signature_label(lang) : details.title
    readonly property string reason_text: SecurityTexts.security_status_sentence(details.reason, details.partial, lang)
    readonly property real card_width: Math.min(width - 48, 512)
    readonly property real viewport_width: Math.max(50, card_width)
    readonly property real value_width: card_width - 40 - 176
    // The standard comes with the header; it heads the technical rows
    // unless one of them already names it (a message only encrypted).
    readonly property bool scheme_row_shown: details.scheme !== "" && !rows_name_standard(details.rows)

    function key_button_pressed() { Reader.security_key_pressed(details.entry_index) }
    function close() { Reader.close_security_details() }
    function key_change_answered(accept) { Reader.answer_key_change(details.entry_index, accept) }

    function badge_fill(l) {
        return l === SecurityLevel.Good ? Palette.colors.badge_background_0
             : l === SecurityLevel.Warning ? Palette.colors.badge_background_1
             : l === SecurityLevel.Failure ? Palette.colors.badge_background_2 : Palette.colors.badge_background_3
    }
    function badge_ink(l) {
        return l === SecurityLevel.Good ? Palette.colors.badge_text_0
             : l === SecurityLevel.Warning ? Palette.colors.badge_text_1
             : l === SecurityLevel.Failure ? Palette.colors.badge_text_2 : Palette.colors.badge_text_3
    }
    function rows_name_standard(rows) {
        if (!rows) return false
        for (let i = 0; i < rows.length; ++i)
            if (Math.abs(rows[i].kind) < 1e-6) return true
        return false
    }
    function row_label(kind) {
        const k = Math.round(kind)
        const near = Math.abs(kind - k) < 1e-6
        if (!near || k < 0 || k > 11) return ReaderSecurityTexts.detail_label_encrypted_for(lang)
        return [ReaderSecurityTexts.detail_label_standard(lang), ReaderSecurityTexts.detail_label_coverage(lang),
                ReaderSecurityTexts.detail_label_signer(lang), ReaderSecurityTexts.detail_label_address(lang),
                ReaderSecurityTexts.detail_label_signed_on(lang), ReaderSecurityTexts.detail_label_issuer(lang),
                ReaderSecurityTexts.detail_label_validity(lang), ReaderSecurityTexts.detail_label_serial(lang),
                ReaderSecurityTexts.detail_label_algorithm(lang), ReaderSecurityTexts.detail_label_certificate(lang),
                ReaderSecurityTexts.detail_label_key(lang), ReaderSecurityTexts.detail_label_technical(lang)][k]
    }

    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.link_backdrop
        MouseArea {
            objectName: "security_details_backdrop"
            anchors.fill: parent
            onClicked: root.close()
        }
    }
    Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 16
        blur: 24
        color: Palette.colors.link_card_shadow
    }
    Rectangle {
        id: card
        objectName: "security_details_card"
        width: root.card_width
        height: Math.min(85 + Math.min(content.implicitHeight + 36, root.height - 48 - 85), root.height - 48)
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        radius: 16
        color: Palette.colors.surface
        clip: true
        Accessible.role: Accessible.Grouping
        Accessible.name: root.heading
        MouseArea { anchors.fill: parent }

        Item {
            id: header
            width: parent.width
            height: 85
            RowLayout {
                x: 20
                y: 20
                width: parent.width - 36
                height: 49
                spacing: 12
                Rectangle {
                    objectName: "security_details_badge"
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                    Layout.alignment: Qt.AlignVCenter
                    radius: 12
                    color: root.badge_fill(root.level)
                    Icon {
                        objectName: "security_details_icon"
                        x: 10
                        y: 10
                        size: 20
                        source: root.level === SecurityLevel.Good ? "shield_check"
                            : root.level === SecurityLevel.Warning ? "shield_alert"
                            : root.level === SecurityLevel.Failure ? "shield_x" : "lock"
                        tint: root.badge_ink(root.level)
                        Accessible.ignored: true
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 49
                    Layout.alignment: Qt.AlignVCenter
                    spacing: 0
                    Text {
                        objectName: "security_details_heading"
                        Layout.fillWidth: true
                        text: root.heading
                        textFormat: Text.PlainText
                        font.pixelSize: 18
                        font.weight: 800
                        color: Palette.colors.text_primary
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Loader {
                        Layout.fillWidth: true
                        active: root.details.title_as_notice
                        visible: active
                        sourceComponent: Text {
                            objectName: "security_notice_line"
                            text: root.details.title
                            textFormat: Text.PlainText
                            font.pixelSize: 13
                            font.weight: 600
                            color: Palette.colors.text_secondary
                            elide: Text.ElideRight
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    Item { Layout.fillHeight: true }
                }
                SquareIconButton {
                    objectName: "security_details_close"
                    Layout.alignment: Qt.AlignVCenter
                    size: 36
                    icon: "close"
                    icon_size: 20
                    icon_color: Palette.colors.text_muted
                    accessible_label: ReaderSecurityTexts.close_label(root.lang)
                    onClicked: root.close()
                }
            }
            Rectangle {
                y: 84
                width: parent.width
                height: 1
                color: Palette.colors.border_subtle
            }
        }
        // The body scrolls vertically once the card reaches its height, with
        // a bar at the card's right edge while it does.
        Flickable {
            id: body
            objectName: "security_details_body"
            y: 85
            width: root.viewport_width
            height: card.height - 85
            clip: true
            contentWidth: width
            contentHeight: content.implicitHeight + 36
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            ColumnLayout {
                id: content
                x: 20
                y: 16
                width: body.width - 40
                spacing: 16
                Loader {
                    Layout.fillWidth: true
                    // Sized by the loader: the box's height is implicit.
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    active: root.reason_text !== ""
                    visible: active
                    sourceComponent: Rectangle {
                        objectName: "security_explanation"
                        width: content.width
                        implicitHeight: explanation.implicitHeight + 24
                        radius: 12
                        color: root.badge_fill(root.level)
                        Accessible.role: Accessible.StaticText
                        Accessible.name: root.reason_text
                        Text {
                            id: explanation
                            objectName: "security_explanation_text"
                            x: 14
                            y: 12
                            width: parent.width - 28
                            text: root.reason_text
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font: Fonts.font("Nunito", 13.5, 400)
                            color: root.badge_ink(root.level)
                            Accessible.ignored: true
                        }
                    }
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: item ? item.implicitHeight : 0
                        active: root.scheme_row_shown
                        visible: active
                        sourceComponent: DetailRow {
                            objectName: "security_detail_row"
                            wide: true
                            label: root.row_label(0)
                            value: root.details.scheme
                            monospace: false
                            value_width: root.value_width
                        }
                    }
                    Repeater {
                        model: root.details.rows
                        DetailRow {
                            objectName: "security_detail_row"
                            wide: true
                            Layout.fillWidth: true
                            Layout.preferredHeight: implicitHeight
                            label: root.row_label(modelData.kind)
                            value: modelData.value
                            monospace: modelData.mono
                            value_width: root.value_width
                        }
                    }
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: item ? item.implicitHeight : 0
                        active: root.details.key_state > SenderKeyState.None
                        visible: active
                        sourceComponent: Item {
                            id: key_row
                            objectName: "key_offer_row"
                            readonly property bool done: root.details.key_state === SenderKeyState.Done
                            readonly property string shown: done ? root.details.key_detail
                                                                 : ReaderSecurityTexts.key_available_text(root.lang)
                            implicitHeight: Math.max(key_value.implicitHeight, 32)
                            Text {
                                y: (key_row.height - 32) / 2
                                width: 160
                                height: 32
                                text: ReaderSecurityTexts.key_row_label(root.lang)
                                textFormat: Text.PlainText
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: 13
                                color: Palette.colors.text_muted
                                Accessible.ignored: true
                            }
                            Text {
                                id: key_value
                                objectName: "key_offer_text"
                                x: 176
                                // The button's room: 128 px, or more for a
                                // longer label, so that the two never overlap.
                                width: root.value_width - (key_row.done ? 0 : Math.max(128, key_button_slot.width + 8))
                                height: key_row.height
                                text: key_row.shown
                                textFormat: Text.PlainText
                                // A long compound word breaks rather than run
                                // under the button.
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                verticalAlignment: Text.AlignVCenter
                                font.pixelSize: 13
                                color: Palette.colors.text_primary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            Loader {
                                id: key_button_slot
                                active: !key_row.done
                                visible: active
                                x: key_row.width - width
                                sourceComponent: PushButton {
                                    objectName: "add_key_button"
                                    label: SharedTexts.add_key_label(root.lang)
                                    icon: root.details.key_state === SenderKeyState.Adding ? "spinner" : "key"
                                    enabled: root.details.key_state === SenderKeyState.Offered
                                    onClicked: root.key_button_pressed()
                                }
                            }
                        }
                    }
                }
            }
        }
        ThinScrollBar {
            objectName: "security_details_scroll_bar"
            view: body
            x: body.x + body.width - width - 3
            end_margin: 12
        }
    }
    Loader {
        anchors.fill: parent
        active: root.details.key_change_pending
        sourceComponent: KeyChangeConfirmDialog {
            onAnswered: function(accept) { root.key_change_answered(accept) }
        }
    }
}
