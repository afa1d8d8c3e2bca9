// What an expanded message shows under its header: the warning about it,
// its signature line, its body (or its digest), then its files.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets
import Kelvaran.ReaderSecurity

Column {
    id: root
    property var entry
    property Flickable view
    spacing: 10

    Loader {
        active: root.entry ? root.entry.warning_title !== "" : false
        width: parent.width
        sourceComponent: MessageWarningCard {
            title: root.entry.warning_title
            danger: root.entry.warning_danger
            reasons: root.entry.warning_reasons ? root.entry.warning_reasons : []
        }
    }
    Loader {
        active: root.entry ? root.entry.signature_kind >= 0 : false
        width: parent.width
        sourceComponent: Row {
            objectName: "reader_signature"
            spacing: 6
            readonly property color ink: root.entry.signature_kind === 0 ? K.Palette.colors.success_text
                                         : root.entry.signature_kind === 2 ? K.Palette.colors.danger_text
                                         : K.Palette.colors.text_secondary
            Icon {
                name: root.entry.signature_kind === 2 ? "alert_triangle" : "shield_check"
                size: 14
                tint: parent.ink
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                text: root.entry.signature_text
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: parent.ink
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.onPressAction: K.Reader.security_details_requested(root.entry.index)
                // The line opens the signature's details.
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: K.Reader.security_details_requested(root.entry.index)
                }
            }
        }
    }
    // An encrypted message: its decryption on request, its progress, or
    // why it failed with the offer to try again.
    Loader {
        active: root.entry ? ((root.entry.can_decrypt && root.entry.decrypt_notice === "") || root.entry.decrypting) : false
        sourceComponent: Row {
            spacing: 10
            PushButton {
                objectName: "reader_decrypt"
                visible: root.entry.can_decrypt
                icon: "lock"
                label: K.SharedTexts.decrypt_label(K.Language.language)
                onClicked: K.Reader.decrypt_message(root.entry.index)
            }
            Text {
                objectName: "reader_decrypting"
                visible: root.entry.decrypting
                anchors.verticalCenter: parent.verticalCenter
                text: K.SharedTexts.decrypting_text(K.Language.language)
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    Loader {
        active: root.entry ? root.entry.decrypt_notice !== "" && !root.entry.decrypting : false
        width: parent.width
        sourceComponent: PartNoticeCard {
            objectName: "reader_decrypt_notice"
            icon: "lock"
            text: root.entry.decrypt_notice
            primary_action_label: root.entry.can_decrypt ? K.SharedTexts.try_again_label(K.Language.language) : ""
            onPrimary_action: K.Reader.decrypt_message(root.entry.index)
        }
    }
    // A mailing-list digest shows its messages one by one instead.
    readonly property bool is_digest: root.entry && root.entry.digest ? root.entry.digest.is_digest === true : false
    // The sender asks for a read receipt, and what became of the one sent.
    Loader {
        active: root.entry ? root.entry.receipt_request_text !== "" : false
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
        width: parent.width
        sourceComponent: ReadReceiptBanner {
            objectName: "read_receipt_banner"
            receipt_status: root.entry.receipt_status
        }
    }
    Loader {
        active: root.entry ? root.entry.has_invitation : false
        width: parent.width
        sourceComponent: InvitationPart {
            objectName: "invitation_card"
            entry: root.entry
        }
    }
    Loader {
        active: root.entry && root.entry.remote_content ? Math.abs(root.entry.remote_content.kind) >= 1e-6 : false
        width: parent.width
        sourceComponent: RemoteContentBanner {
            objectName: "reader_remote_banner"
            width: root.width
            info: root.entry.remote_content
            entry_index: root.entry.index
        }
    }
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
    Loader {
        // Under a bubble of the user's own the footer says it already.
        readonly property bool in_footer: !!root.entry && root.entry.accented && !root.entry.full_view
                                          && (root.entry.status.count > 0 || root.entry.status.mark !== "")
        active: root.entry ? (root.entry.delivery_kind > 0 || root.entry.read_kind >= 0) && !in_footer : false
        width: parent.width
        sourceComponent: SendStatusPanel {
            objectName: "send_status_panel"
            entry: root.entry
        }
    }
    Loader {
        active: root.entry && root.entry.reactions ? root.entry.reactions.length > 0 : false
        width: parent.width
        sourceComponent: ReactionsRow {
            objectName: "reactions_row"
            reactions: root.entry.reactions
        }
    }
}
