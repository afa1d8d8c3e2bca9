// What is known of a sent message: its delivery (a pill and the reports'
// lines, with a way to dismiss a failure once seen) and its read receipt
// (a badge and who read it). Nothing known takes no height.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: root
    property var entry
    readonly property int lang: K.Language.language
    // The delivery the panel shows: 1 failed, 2 delayed, 3 sent, 0 none.
    // A failure the user dismissed has nothing left to show.
    readonly property int delivery_state: entry.delivery_failed && entry.delivery_acknowledged ? 0
                                        : entry.delivery_kind === 1 ? 1 : entry.delivery_kind === 2 ? 2
                                        : entry.delivery_kind > 0 ? 3 : 0
    readonly property int read_state: entry.read_kind
    // The width the sentences beside the pill and the badge are measured
    // from: the host binds it to the reader's width (less its 32-px inset
    // outside an edge-to-edge message); 400 px until then.
    property real reference_width: 400
    width: 400
    spacing: 8

    Loader {
        active: root.delivery_state > 0
        width: root.width
        sourceComponent: Row {
            objectName: "delivery_status_row"
            spacing: 8
            DeliveryStatusPill {
                state_number: root.delivery_state
                label: root.entry.delivery_label
                description: root.entry.delivery_lines
            }
            Column {
                objectName: "delivery_status_cell"
                width: Math.max(120, root.reference_width - 8 - 256)
                spacing: 4
                Text {
                    width: parent.width
                    text: root.entry.delivery_lines
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 12.5 * 0.75
                    color: K.Palette.colors.text_secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Loader {
                    active: root.entry.delivery_failed
                    sourceComponent: LinkButton {
                        objectName: "delivery_acknowledge"
                        text: K.ReceiptTexts.acknowledge_label(root.lang)
                        font_size: 12
                        onClicked: K.Reader.acknowledge_delivery_status(root.entry.index)
                    }
                }
            }
        }
    }
    // A bounce on an address: the message again, to the recipients it missed.
    // A 26-px row whose button, given no extra width, spans the panel's
    // width like the two other parts (never less than its 32 px); in a
    // panel narrower than the label and those 32 px the label is cut short,
    // so it never runs past the button.
    Loader {
        objectName: "fix_address_row"
        active: root.entry.can_fix_address === true && (root.delivery_state > 0 || root.read_state >= 0)
        height: active ? 26 : 0
        sourceComponent: FixAddressButton {
            objectName: "fix_address_button"
            x: 0
            extra_width: 0
            width: Math.max(implicitWidth, root.width)
            label_limit: Math.max(0, width - 32)
            onClicked: K.Reader.fix_address_and_resend(root.entry.index)
        }
    }
    Loader {
        active: root.read_state >= 0
        width: root.width
        sourceComponent: Row {
            objectName: "read_status_row"
            spacing: 8
            ReadStatusBadge {
                state_number: root.read_state
                label: root.entry.read_label
                description: root.entry.read_lines
            }
            Column {
                objectName: "read_status_cell"
                width: Math.max(120, root.reference_width - 8 - 160)
                spacing: 4
                Text {
                    objectName: "read_status_text"
                    width: parent.width
                    text: root.entry.receipt_details_open && root.entry.receipt_lines !== ""
                          ? root.entry.receipt_lines : root.entry.read_lines
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pointSize: 12.5 * 0.75
                    color: K.Palette.colors.text_secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Loader {
                    active: root.entry.receipt_lines.indexOf("\n") >= 0
                    sourceComponent: LinkButton {
                        objectName: "receipt_details_toggle"
                        text: root.entry.receipt_details_open ? K.ReceiptTexts.hide_details_label(root.lang)
                                                              : K.ReceiptTexts.show_details_label(root.lang)
                        font_size: 12
                        expandable: true
                        expanded: root.entry.receipt_details_open
                        onClicked: K.Reader.toggle_receipt_details(root.entry.index)
                    }
                }
            }
        }
    }
}
