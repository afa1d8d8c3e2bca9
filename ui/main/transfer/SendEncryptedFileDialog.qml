// The dialog that packs files for secure transfer: the files, the
// recipients and the key that signs, then "Encrypt and attach". It exists
// while Transfer.send_panel_open; every action is a callback of Transfer,
// whose handlers fill the lists, encrypt and close it.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: root
    objectName: "send_encrypted_file_dialog"
    readonly property int lang: K.Language.language
    readonly property int recipient_count: K.Transfer.send_recipients ? K.Transfer.send_recipients.count : 0
    readonly property var identity_labels: {
        const m = K.Transfer.send_identities
        const out = []
        if (!m) return out
        const n = m.count
        for (let i = 0; i < n; ++i) out.push(m.get(i).text)
        return out
    }
    readonly property real kind: K.Transfer.send_status_kind
    // The line under the address field is the global's: the two refusals of
    // a typed address worded, the handlers' own text for any other kind (a
    // recipient the directory does not know, a failed encryption). The note
    // at the foot of the sections says the same, or asks to choose a
    // sending identity.
    readonly property string note: Math.abs(kind - 3) < 1e-6 ? K.TransferSendTexts.choose_identity(lang)
        : K.Transfer.recipient_error_text
    readonly property real card_width: Math.min(width - 32, 512)
    readonly property real card_height: Math.min(0.9 * height, 680)
    readonly property real column_width: card_width - 40
    readonly property real section_width: card_width - 50
    // Escape and a click beside the card ask to close; the section link
    // asks for the key settings. The handlers pass both to Transfer.
    signal close_requested()
    signal manage_keys_requested()
    onClose_requested: K.Transfer.cancel_send_dialog()
    onManage_keys_requested: K.Transfer.manage_keys()
    // Each change of the recipients asks the directory whether every one of
    // them can receive the package; who cannot is told under the address
    // field before anything is encrypted.
    onRecipient_countChanged: K.Transfer.check_transfer_recipients()
    // Back on screen (from the settings window's key page, for one), the
    // dialog reads the identities that can sign again.
    Connections {
        target: root.Window.window
        function onVisibleChanged() {
            if (root.Window.window && root.Window.window.visible) K.Transfer.refresh_transfer_identities()
        }
    }

    color: K.Palette.colors.transfer_backdrop

    // The dialog holds the keyboard while open: Tab goes round its fields
    // and buttons, and the keyboard goes back where it was once it closes.
    ModalScope {
        id: keys
        anchors.fill: parent
        holds_keys: false
        onEscape_pressed: root.close_requested()
        MouseArea {
            anchors.fill: parent
            onClicked: root.close_requested()
        }
        K.Shadow {
            objectName: "send_dialog_shadow"
            x: card.x
            y: card.y + 8
            width: card.width
            height: card.height
            radius: 16
            blur: 24
            color: K.Palette.colors.dialog_shadow
        }
        Rectangle {
            id: card
            objectName: "send_dialog_card"
            x: (root.width - width) / 2
            y: (root.height - height) / 2
            width: root.card_width
            height: root.card_height
            radius: 16
            color: K.Palette.colors.surface
            clip: true

            MouseArea { anchors.fill: parent }
            ColumnLayout {
                anchors.fill: parent
                spacing: 0
                // Header and footer keep their heights in a low window: the
                // body keeps its 50 px and the card clips what does not fit.
                TransferDialogHeader {
                    objectName: "send_dialog_header"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 81
                    Layout.minimumHeight: 81
                    Layout.maximumHeight: 81
                    title: K.TransferSendTexts.send_title(root.lang)
                    subtitle: K.TransferSendTexts.send_subtitle(root.lang)
                    onClose: K.Transfer.cancel_send_dialog()
                }
                // The body: a scrolling area 20 px in from the card's left
                // edge, never narrower or lower than 50 px, whose content is
                // the column of sections centred in it.
                Item {
                    id: body_cell
                    objectName: "send_dialog_body_cell"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 50
                    Flickable {
                        id: body
                        objectName: "send_dialog_body"
                        x: 20
                        width: Math.max(root.column_width, 50)
                        height: Math.max(body_cell.height, 50)
                        clip: true
                        contentWidth: width
                        contentHeight: sections.implicitHeight + 40
                        boundsBehavior: Flickable.StopAtBounds
                        ColumnLayout {
                            id: sections
                            objectName: "send_dialog_sections"
                            x: (body.width - width) / 2
                            y: 20
                            width: root.column_width
                            spacing: 24
                            // Files to send
                            ColumnLayout {
                                Layout.preferredWidth: root.section_width
                                Layout.fillWidth: false
                                spacing: 8
                                SectionHeader {
                                    Layout.fillWidth: true
                                    title: K.TransferSendTexts.files_title(root.lang)
                                }
                                PushButton {
                                    objectName: "send_choose_files"
                                    caption_announced: true
                                    Layout.minimumHeight: 32
                                    Layout.maximumHeight: 32
                                    Layout.preferredHeight: 32
                                    Layout.maximumWidth: root.section_width
                                    kind: PushButton.Neutral
                                    icon: "paperclip"
                                    label: K.TransferSendTexts.choose_files(root.lang)
                                    onClicked: K.Transfer.choose_send_files()
                                }
                                Repeater {
                                    model: K.Transfer.send_files
                                    delegate: RemovableEntry {
                                        required property int index
                                        required property string text
                                        objectName: "send_file_row_" + index
                                        Layout.fillWidth: true
                                        label: text
                                        remove_label: K.SharedTexts.remove_item_text(text, root.lang)
                                        onRemove_clicked: K.Transfer.remove_send_file(index)
                                    }
                                }
                            }
                            // Recipients
                            ColumnLayout {
                                Layout.preferredWidth: root.section_width
                                Layout.fillWidth: false
                                spacing: 6
                                SectionHeader {
                                    Layout.fillWidth: true
                                    Layout.bottomMargin: 2
                                    title: K.TransferSendTexts.recipients_title(root.lang)
                                }
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 8
                                    PlainInput {
                                        id: address
                                        objectName: "send_recipient_input"
                                        Layout.fillWidth: true
                                        Layout.fillHeight: true
                                        placeholder: K.TransferSendTexts.address_placeholder(root.lang)
                                        text: K.Transfer.send_recipient_input
                                        onEdited: (value) => K.Transfer.send_recipient_input = value
                                        onAccepted: K.Transfer.add_recipient()
                                    }
                                    PushButton {
                                        objectName: "send_add_recipient"
                                        caption_announced: true
                                        Layout.alignment: Qt.AlignTop
                                        Layout.topMargin: 2
                                        Layout.minimumHeight: 32
                                        Layout.maximumHeight: 32
                                        Layout.preferredHeight: 32
                                        kind: PushButton.Primary
                                        icon: "plus"
                                        label: K.TransferSendTexts.add_recipient(root.lang)
                                        onClicked: K.Transfer.add_recipient()
                                    }
                                }
                                // Why the last recipient or send was refused; it
                                // takes no room while there is nothing to say.
                                Text {
                                    objectName: "send_recipient_error"
                                    Layout.preferredWidth: root.section_width
                                    Layout.fillWidth: false
                                    visible: text !== ""
                                    text: K.Transfer.recipient_error_text
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WordWrap
                                    font: K.Fonts.font("Nunito", 12.5, 400)
                                    color: K.Palette.colors.danger
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                                Repeater {
                                    model: K.Transfer.send_recipients
                                    delegate: RemovableEntry {
                                        required property int index
                                        required property string text
                                        objectName: "send_recipient_row_" + index
                                        Layout.fillWidth: true
                                        label: text
                                        remove_label: K.SharedTexts.remove_item_text(text, root.lang)
                                        onRemove_clicked: K.Transfer.remove_recipient(index)
                                    }
                                }
                            }
                            // Signed by
                            ColumnLayout {
                                Layout.preferredWidth: root.section_width
                                Layout.fillWidth: false
                                spacing: 8
                                SectionHeader {
                                    Layout.fillWidth: true
                                    title: K.TransferSendTexts.signed_by_title(root.lang)
                                    link_text: K.TransferSendTexts.manage_keys(root.lang)
                                    onLink_clicked: root.manage_keys_requested()
                                }
                                // One of the three is made at a time, afresh
                                // each time its case comes up.
                                Loader {
                                    active: K.Transfer.send_identities_loading && root.identity_labels.length === 0
                                    visible: active
                                    Layout.preferredWidth: 16
                                    Layout.preferredHeight: 16
                                    Layout.maximumWidth: 16
                                    Layout.maximumHeight: 16
                                    sourceComponent: Icon {
                                        objectName: "send_identities_loading"
                                        size: 16
                                        source: "spinner"
                                        tint: K.Palette.colors.text_muted
                                    }
                                }
                                Loader {
                                    active: !K.Transfer.send_identities_loading && root.identity_labels.length === 0
                                    visible: active
                                    Layout.fillWidth: true
                                    sourceComponent: Text {
                                        objectName: "send_no_signing_key"
                                        width: root.section_width
                                        text: K.SharedTexts.no_signing_key_text(root.lang)
                                        textFormat: Text.PlainText
                                        wrapMode: Text.WordWrap
                                        font: K.Fonts.font("Nunito", 13, 400)
                                        color: K.Palette.colors.text_secondary
                                        Accessible.role: Accessible.StaticText
                                        Accessible.name: text
                                    }
                                }
                                Loader {
                                    active: root.identity_labels.length > 0
                                    visible: active
                                    Layout.fillWidth: true
                                    Layout.minimumHeight: 36
                                    sourceComponent: RowLayout {
                                        spacing: 8
                                        Icon {
                                            Layout.alignment: Qt.AlignTop
                                            Layout.topMargin: 10
                                            size: 15
                                            source: "key"
                                            tint: K.Palette.colors.text_muted
                                        }
                                        DropdownSelect {
                                            objectName: "send_identity_select"
                                            Layout.fillWidth: true
                                            Layout.fillHeight: true
                                            Layout.minimumHeight: 36
                                            options: root.identity_labels
                                            current_index: K.Transfer.send_identity_index
                                            onSelected: (index) => K.Transfer.send_identity_index = index
                                        }
                                    }
                                }
                            }
                            Loader {
                                active: root.note !== ""
                                visible: active
                                Layout.preferredWidth: root.section_width
                                Layout.fillWidth: false
                                sourceComponent: TransferNote {
                                    objectName: "send_status_note"
                                    width: root.section_width
                                    message: root.note
                                }
                            }
                        }
                    }
                    // The body's scroll bar, shown while the sections are taller than
                    // the body; dragging it scrolls them. It lies in the 10 px the
                    // sections leave free at the body's right edge.
                    ThinScrollBar {
                        objectName: "send_dialog_scroll_bar"
                        view: body
                        x: body.x + body.width - width - 2
                    }
                }
                Item {
                    objectName: "send_dialog_footer"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 57
                    Layout.minimumHeight: 57
                    Layout.maximumHeight: 57
                    Rectangle {
                        width: parent.width
                        height: 1
                        color: K.Palette.colors.border_subtle
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        y: 12
                        spacing: 8
                        PushButton {
                            objectName: "send_cancel"
                            caption_announced: true
                            height: 32
                            label: K.TransferSendTexts.cancel(root.lang)
                            onClicked: K.Transfer.cancel_send_dialog()
                        }
                        PushButton {
                            objectName: "send_encrypt"
                            caption_announced: true
                            height: 32
                            kind: PushButton.Primary
                            enabled: K.Transfer.can_send
                            icon: K.Transfer.send_busy ? "spinner" : "locked_document"
                            label: K.TransferSendTexts.encrypt_and_attach(root.lang)
                            onClicked: K.Transfer.encrypt_and_attach()
                        }
                    }
                }
            }
        }
    }
}
