// What an expanded message shows under its header, top to bottom: the
// warning about it, its security and unsubscribe actions with their
// notices, the receipt request and banners, what became of a sent
// message, the remote-content banner, an invitation, its body (or its
// digest) with its reactions, then its transfer packages and its files.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets
import Kelvaran.ReaderSecurity
import Kelvaran.ReceivedTransfer

Column {
    id: root
    property var entry
    property Flickable view
    spacing: 10

    // While the message is fetched, or once it could not be, its column
    // opens with the row that says so, above whatever else it already shows
    // (a sent message's delivery status, a receipt being sent).
    Loader {
        active: root.entry ? (root.entry.load_state === 0 || root.entry.load_state === 1)
                             && root.entry.notice_text === "" : false
        visible: active
        width: parent.width
        sourceComponent: MessageLoadingRow { width: root.width }
    }
    Loader {
        active: root.entry ? root.entry.load_state === 2 : false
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
        sourceComponent: MessageWarningCard {
            // The card spans the message's column: its texts wrap from it.
            text_width: root.width
            title: root.entry.warning_title
            danger: root.entry.warning_danger
            reasons: root.entry.warning_reasons ? root.entry.warning_reasons : []
        }
    }
    // The signature and the encryption of the message, each a pill that
    // opens its security details, then adding the sender's key,
    // unsubscribing from its mailing and decrypting it on request.
    Loader {
        active: root.entry ? root.entry.signature_kind >= 0 || root.entry.encryption_level >= 0
                             || root.entry.key_state === 1 || root.entry.key_state === 2
                             || root.entry.unsubscribe_state > 0 || root.entry.decrypt_offered : false
        visible: active
        width: parent.width
        sourceComponent: Row {
            objectName: "reader_security_pills"
            spacing: 6
            Loader {
                active: root.entry.signature_kind >= 0
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: SecurityLevelBadge {
                    objectName: "reader_signature"
                    badge_title: root.entry.signature_text
                    badge_level: root.entry.signature_kind >= 0 && root.entry.signature_kind <= 2 ? root.entry.signature_kind : 3
                    badge_detail: K.SharedTexts.signature_details_label(K.Language.language)
                    onClicked: K.Reader.show_security_details(root.entry.index)
                }
            }
            Loader {
                active: root.entry.encryption_level >= 0
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: SecurityLevelBadge {
                    objectName: "reader_encryption"
                    badge_title: root.entry.encryption_text
                    badge_level: root.entry.encryption_level >= 0 && root.entry.encryption_level <= 2 ? root.entry.encryption_level : 3
                    icon: root.entry.decrypted ? "lock_open" : "lock"
                    badge_detail: K.SharedTexts.signature_details_label(K.Language.language)
                    onClicked: K.Reader.show_security_details(root.entry.index)
                }
            }
            Loader {
                active: root.entry.key_state === 1 || root.entry.key_state === 2
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: PushButton {
                    objectName: "reader_add_key"
                    height: 32
                    kind: PushButton.Neutral
                    enabled: root.entry.key_state === 1
                    icon: root.entry.key_state === 2 ? "spinner" : "key"
                    label: K.SharedTexts.add_key_label(K.Language.language)
                    onClicked: K.Reader.security_key_pressed(root.entry.index)
                }
            }
            Loader {
                active: root.entry.unsubscribe_state > 0
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: PushButton {
                    objectName: "reader_unsubscribe"
                    height: 32
                    kind: PushButton.Neutral
                    enabled: root.entry.unsubscribe_state === 1 || root.entry.unsubscribe_state === 4
                    icon: root.entry.unsubscribe_state === 2 ? "spinner" : "bell_off"
                    label: root.entry.unsubscribe_state === 3
                           ? K.ReaderSecurityTexts.unsubscribed_label(K.Language.language)
                           : root.entry.unsubscribe_state === 4
                             ? K.ReaderSecurityTexts.unsubscribe_page_opened_label(K.Language.language)
                             : K.ReaderSecurityTexts.unsubscribe_label(K.Language.language)
                    onClicked: K.Reader.unsubscribe(root.entry.index)
                }
            }
            // While it decrypts the button stays in place, disabled, and says so.
            Loader {
                active: root.entry.decrypt_offered
                visible: active
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: PushButton {
                    objectName: "reader_decrypt"
                    height: 32
                    kind: PushButton.Neutral
                    enabled: !root.entry.decrypting
                    icon: root.entry.decrypting ? "spinner" : "lock_open"
                    label: root.entry.decrypting ? K.SharedTexts.decrypting_text(K.Language.language)
                                                 : K.SharedTexts.decrypt_label(K.Language.language)
                    onClicked: K.Reader.decrypt_message(root.entry.index)
                }
            }
        }
    }
    // What became of the sender's key.
    Loader {
        active: root.entry ? root.entry.key_state === 3 : false
        visible: active
        width: parent.width
        sourceComponent: Text {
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
    }
    // Why the last unsubscribe request failed, on one line. An unloaded
    // Loader keeps the height of its last item: hidden, the column closes
    // up once the notice goes.
    Loader {
        active: root.entry ? root.entry.unsubscribe_text !== "" : false
        visible: active
        width: parent.width
        sourceComponent: Text {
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
    }
    // An encrypted message that decrypts by itself shows this line while
    // it runs (one decrypted on request says so on its button above).
    Loader {
        active: root.entry ? root.entry.show_decrypting_line : false
        visible: active
        width: parent.width
        sourceComponent: Item {
            objectName: "reader_decrypting"
            width: root.width
            height: 20
            Accessible.role: Accessible.StaticText
            Accessible.name: decrypting_label.text
            Icon {
                objectName: "reader_decrypting_icon"
                name: "spinner"
                size: 12
                y: 4
                tint: K.Palette.colors.text_secondary
                Accessible.ignored: true
            }
            Text {
                id: decrypting_label
                objectName: "reader_decrypting_text"
                x: 12 + 6
                width: parent.width - x
                height: 20
                verticalAlignment: Text.AlignVCenter
                text: K.SharedTexts.decrypting_text(K.Language.language)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 12
                color: K.Palette.colors.text_secondary
                Accessible.ignored: true
            }
        }
    }
    // Why an operation on the message failed (a decryption among them),
    // wrapped over as many lines as it needs. A failed decryption is
    // offered again by its button above.
    Loader {
        active: root.entry ? root.entry.alert_text !== "" : false
        visible: active
        width: parent.width
        sourceComponent: Text {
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
    }
    // The message is encrypted for a certificate this device lacks: the
    // addresses page of the settings, where certificates are imported.
    Loader {
        active: root.entry ? root.entry.certificate_import_offered === true : false
        visible: active
        width: parent.width
        height: active ? 32 : 0
        sourceComponent: Item {
            width: root.width
            height: 32
            PushButton {
                objectName: "reader_import_certificate"
                height: 32
                width: Math.min(implicitWidth, root.width)
                label: K.ReaderSecurityTexts.import_certificate_label(K.Language.language)
                onClicked: {
                    K.SettingsState.open_settings_page(0, 0)
                    K.SettingsState.settings_open = true
                }
            }
        }
    }
    // A mailing-list digest shows its messages one by one instead.
    readonly property bool is_digest: root.entry && root.entry.digest ? root.entry.digest.is_digest === true : false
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
            onPrimary_clicked: K.Reader.receipt_request_answered(root.entry.index, true)
            onSecondary_clicked: K.Reader.receipt_request_answered(root.entry.index, false)
        }
    }
    Loader {
        active: root.entry ? root.entry.receipt_status > 0 : false
        visible: active
        width: parent.width
        sourceComponent: ReadReceiptBanner {
            objectName: "read_receipt_banner"
            receipt_status: root.entry.receipt_status
        }
    }
    // What became of a message the user sent: delivered, read.
    Loader {
        // Under a bubble of the user's own the footer says it already.
        readonly property bool in_footer: !!root.entry && root.entry.accented && !root.entry.full_view
                                          && (root.entry.status.count > 0 || root.entry.status.mark !== "")
        active: root.entry ? (root.entry.delivery_kind > 0 || root.entry.read_kind >= 0) && !in_footer : false
        visible: active
        width: parent.width
        sourceComponent: SendStatusPanel {
            objectName: "send_status_panel"
            entry: root.entry
        }
    }
    Loader {
        active: root.entry && root.entry.remote_content ? Math.abs(root.entry.remote_content.state) >= 1e-6 : false
        visible: active
        width: parent.width
        sourceComponent: RemoteContentBanner {
            objectName: "reader_remote_banner"
            width: root.width
            info: root.entry.remote_content
            onShow_images: K.Reader.show_remote_images(root.entry.index)
            onLoad_directly: K.Reader.load_remote_directly(root.entry.index)
            onTrust_sender_domain: K.Reader.trust_remote_domain(root.entry.index)
            onToggle_details: K.Reader.toggle_remote_details(root.entry.index)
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
    // The body (or the digest) with the reactions it received 12 px under
    // it; the 12 px stay when there are none, so the parts below keep their
    // place when a first reaction comes.
    Item {
        id: body_area
        objectName: "reader_body_area"
        width: parent.width
        implicitHeight: body_box.height + 12 + reactions_row.height
        height: implicitHeight
        Column {
            id: body_box
            width: parent.width
            spacing: 4
            MessageBody {
                visible: !root.is_digest
                width: parent.width
                height: visible ? implicitHeight : 0
                entry: root.entry
                view: root.view
            }
            Loader {
                active: root.is_digest
                visible: active
                width: parent.width
                sourceComponent: DigestView {
                    width: root.width
                    digest: root.entry.digest
                    message_index: root.entry.index
                    view: root.view
                }
            }
        }
        ReactionsRow {
            id: reactions_row
            objectName: "reactions_row"
            y: body_box.height + 12
            width: parent.width
            // No empty list for assistive technology to announce.
            visible: count > 0
            Accessible.ignored: count === 0
            reactions: root.entry && root.entry.reactions ? root.entry.reactions : []
        }
    }
    // The secure-transfer packages it carries, each in its own card.
    Loader {
        active: root.entry && root.entry.transfer_packages ? root.entry.transfer_packages.length > 0 : false
        visible: active
        width: parent.width
        sourceComponent: TransferPackageList {
            width: root.width
            entry: root.entry
        }
    }
    Loader {
        active: root.entry && root.entry.attachments ? root.entry.attachments.length > 0 : false
        visible: active
        width: parent.width
        sourceComponent: AttachmentList {
            width: root.width
            attachments: root.entry.attachments
            message_index: root.entry.index
            error_text: root.entry.attachment_error
        }
    }
    Loader {
        active: root.entry && root.entry.online_attachments ? root.entry.online_attachments.length > 0 : false
        visible: active
        width: parent.width
        sourceComponent: OnlineAttachmentList {
            width: root.width
            attachments: root.entry.online_attachments
        }
    }
}
