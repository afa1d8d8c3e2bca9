// What an expanded message shows under its header, top to bottom: the
// warning about it, its security and unsubscribe actions with their
// notices, the receipt request and banners, what became of a sent
// message, the remote-content banner, an invitation, its body (or its
// digest) with its reactions, then its transfer packages and its files
// (a MessagePartsPanel).
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets
import Kelvaran.ReaderSecurity
import Kelvaran.ReceivedTransfer

Column {
    id: root
    // The message's record (a reader entry), handed on to every part.
    property var message
    readonly property var entry: message
    property Flickable view
    // False: the transfer packages and files are left to the owner, which
    // shows them in a MessagePartsPanel of its own.
    property bool with_parts_panel: true
    spacing: 10
    // The index the parts' actions hand the reader: -1, which no handler
    // acts on, once the record is gone while the parts are torn down (0
    // would be another message of the conversation).
    function entry_index() { return root.entry ? root.entry.index : -1 }

    // While the message is fetched, or once it could not be, its column
    // opens with the row that says so, above whatever else it already shows
    // (a sent message's delivery status, a receipt being sent).
    Loader {
        active: root.entry ? (root.entry.load_state === K.MessageLoadState.NotRequested
                              || root.entry.load_state === K.MessageLoadState.Requested)
                             && root.entry.notice_text === "" : false
        visible: active
        width: parent.width
        sourceComponent: MessageLoadingRow { width: root.width }
    }
    Loader {
        active: root.entry ? root.entry.load_state === K.MessageLoadState.Failed : false
        visible: active
        width: parent.width
        sourceComponent: MessageUnavailableRow {
            width: root.width
            index: root.entry.index
        }
    }
    Loader {
        active: root.entry ? root.entry.warning_title !== "" : false
        visible: active
        width: parent.width
        sourceComponent: NoticeCard {
            // The card spans the message's column: its texts wrap from it.
            text_width: root.width
            notice_text: root.entry.warning_title
            notice_severe: root.entry.warning_danger
            notice_reasons: root.entry.warning_reasons ? root.entry.warning_reasons : []
        }
    }
    // The signature and the encryption of the message, each a pill that
    // opens its security details, then adding the sender's key,
    // unsubscribing from its mailing and decrypting it on request.
    Loader {
        active: root.entry ? root.entry.signature_kind >= 0 || root.entry.encryption_level >= 0
                             || root.entry.key_state === K.SenderKeyState.Offered
                             || root.entry.key_state === K.SenderKeyState.Adding
                             || root.entry.unsubscribe_state > 0 || root.entry.decrypt_offered : false
        visible: active
        width: parent.width
        sourceComponent: SpecialPartsStack { message: root.entry }
    }
    // What became of the sender's key.
    component KeyResultNotice: Text {
        objectName: "reader_key_result"
        width: root.width
        text: root.entry.key_result_text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pointSize: 12.5 * 0.75
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // Why the last unsubscribe request failed, on one line.
    component UnsubscribeNotice: Text {
        objectName: "reader_unsubscribe_notice"
        width: root.width
        text: root.entry.unsubscribe_text
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        color: K.Palette.colors.danger_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // Why an operation on the message failed, wrapped.
    component MessageAlertNotice: Text {
        objectName: "reader_alert"
        width: root.width
        text: root.entry.alert_text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 13
        color: K.Palette.colors.danger_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // "Import a certificate", to the settings page where certificates are
    // imported.
    component CertificateImportRow: Item {
        width: root.width
        height: 32
        PushButton {
            objectName: "reader_import_certificate"
            height: 32
            // Its own width, cut to the column's, never under its minimum.
            width: Math.max(minimum_width, Math.min(implicitWidth, root.width))
            label: K.ReaderSecurityTexts.import_certificate_label(K.Language.language)
            onClicked: {
                K.SettingsState.open_settings_page(0, 0)
                K.SettingsState.import_certificate_requested = true
                K.SettingsState.settings_open = true
            }
        }
    }
    Loader {
        active: root.entry ? root.entry.key_state === K.SenderKeyState.Done : false
        visible: active
        width: parent.width
        sourceComponent: KeyResultNotice {}
    }
    // Why the last unsubscribe request failed, on one line. An unloaded
    // Loader keeps the height of its last item: hidden, the column closes
    // up once the notice goes.
    Loader {
        active: root.entry ? root.entry.unsubscribe_text !== "" : false
        visible: active
        width: parent.width
        sourceComponent: UnsubscribeNotice {}
    }
    // An encrypted message that decrypts by itself shows this line while
    // it runs (one decrypted on request says so on its button above).
    Loader {
        active: root.entry ? root.entry.show_decrypting_line : false
        visible: active
        width: parent.width
        sourceComponent: DecryptingNotice {}
    }
    // Why an operation on the message failed (a decryption among them),
    // wrapped over as many lines as it needs. A failed decryption is
    // offered again by its button above.
    Loader {
        active: root.entry ? root.entry.alert_text !== "" : false
        visible: active
        width: parent.width
        sourceComponent: MessageAlertNotice {}
    }
    // The message is encrypted for a certificate this device lacks: the
    // addresses page of the settings, where certificates are imported; the
    // address the user opens there asks for the certificate file at once.
    Loader {
        active: root.entry ? root.entry.certificate_import_offered === true : false
        visible: active
        width: parent.width
        height: active ? 32 : 0
        sourceComponent: CertificateImportRow {}
    }
    // The sender asks for a read receipt, and what became of the one sent.
    Loader {
        active: root.entry ? root.entry.receipt_request_text !== "" : false
        visible: active
        width: parent.width
        sourceComponent: ReceiptRequestCard {
            objectName: "receipt_request_card"
            text: root.entry.receipt_request_text
            primary_label: K.ReceiptTexts.send_receipt_label(K.Language.language)
            secondary_label: K.ReceiptTexts.ignore_receipt_label(K.Language.language)
            onPrimary_clicked: K.Reader.receipt_request_answered(root.entry_index(), true)
            onSecondary_clicked: K.Reader.receipt_request_answered(root.entry_index(), false)
        }
    }
    Loader {
        active: root.entry ? root.entry.receipt_status > K.ReceiptState.Asked : false
        visible: active
        width: parent.width
        sourceComponent: ReadReceiptBanner {
            objectName: "read_receipt_banner"
            status: root.entry.receipt_status
        }
    }
    // What became of a message the user sent: delivered, read.
    Loader {
        id: send_status_slot
        // Under a bubble of the user's own the footer says it already.
        readonly property bool in_footer: !!root.entry && root.entry.accented && !root.entry.full_view
                                          && (root.entry.status.count > 0 || root.entry.status.mark !== "")
        active: root.entry ? (root.entry.delivery_kind > 0 || root.entry.read_kind >= 0) && !in_footer : false
        visible: active
        // The width the reader gives its messages: whole for the message
        // shown alone, edge to edge, without a card; 32 px less inside a
        // card, whose content keeps 16 px off each side. 400 px while the
        // reader has not given its width. Never wider than the column it
        // sits in: a conversation's bubble is narrower than a card, and the
        // panel would otherwise draw across the bubble's border.
        readonly property real reader_panel_width: K.Reader.reader_width > 0
            ? Math.max(0, K.Reader.reader_width - (root.entry && root.entry.unframed ? 0 : 32)) : 400
        readonly property real panel_width: root.width > 0 ? Math.min(reader_panel_width, root.width)
                                                           : reader_panel_width
        width: panel_width
        sourceComponent: SendStatusPanel {
            objectName: "send_status_panel"
            entry: root.entry
            reference_width: send_status_slot.panel_width
        }
    }
    Loader {
        active: root.entry && root.entry.remote_content ? Math.abs(root.entry.remote_content.status) >= 1e-6 : false
        visible: active
        width: parent.width
        sourceComponent: RemoteContentBanner {
            objectName: "reader_remote_banner"
            width: root.width
            info: root.entry.remote_content
            onShow_images: K.Reader.show_remote_images(root.entry_index())
            onLoad_directly: K.Reader.load_remote_directly(root.entry_index())
            onAlways_for_domain: K.Reader.trust_remote_domain(root.entry_index())
            onToggle_details: K.Reader.toggle_remote_details(root.entry_index())
        }
    }
    Loader {
        active: root.entry ? root.entry.has_invitation : false
        visible: active
        width: parent.width
        sourceComponent: InvitationPart {
            objectName: "invitation_card"
            entry: root.entry
        }
    }
    // In the card's place, when the calendar file was past the reader's
    // limits: what was refused and the limit.
    component CalendarRefusedNotice: Text {
        objectName: "reader_calendar_refused"
        width: root.width
        text: root.entry.calendar_refused_text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 13
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Loader {
        active: root.entry ? root.entry.calendar_refused_text !== "" : false
        visible: active
        width: parent.width
        sourceComponent: CalendarRefusedNotice {}
    }
    // The body (or the digest) with its reactions; always present.
    MessageBodyView {
        width: parent.width
        message: root.entry
        view: root.view
    }
    // Its transfer packages and files, unless the message's form places
    // them itself (apart from the body).
    Loader {
        active: root.with_parts_panel
        visible: active && item !== null && item.has_parts
        width: parent.width
        sourceComponent: MessagePartsPanel {
            width: root.width
            message: root.entry
        }
    }
}
