// The two secure-transfer overlays over the whole window: the dialog that
// sends an encrypted file and, above it, the view of a received one. Each
// exists only while the Transfer global asks for it, so it starts fresh at
// every opening.
import Kelvaran.Globals
import QtQuick

Item {
    id: host
    objectName: "transfer_overlay_host"
    // The send dialog's view, installed on the window by its handlers.
    property Component send_dialog: null

    Loader {
        objectName: "send_dialog_slot"
        anchors.fill: parent
        active: Transfer.send_panel_open
        sourceComponent: host.send_dialog
    }
    Loader {
        objectName: "received_file_slot"
        anchors.fill: parent
        active: Transfer.received_view_open
        sourceComponent: ReceivedFileView {}
    }
}
