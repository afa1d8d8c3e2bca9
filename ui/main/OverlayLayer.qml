// The window-wide layer of the account dialogs: the address editor, the
// inbox-group editor, the sign-in repair and the notice that this version is
// no longer supported, each present while its own condition holds, later
// ones drawn above earlier ones: a sign-in repair that opens while a group
// is being edited comes in front of it, and the notice covers everything.
import QtQuick

Item {
    id: layer
    objectName: "modal_layer"
    property bool editor_open: false
    property bool reauth_open: false
    property bool update_dialog_open: false
    property bool group_editor_open: false
    property Component address_editor: null
    property Component sign_in_repair: null
    property Component update_dialog: null
    property Component group_editor: null

    Loader { id: editor_slot; objectName: "address_editor_slot"; anchors.fill: parent; active: layer.editor_open; sourceComponent: layer.address_editor }
    Loader { objectName: "group_editor_slot"; anchors.fill: parent; active: layer.group_editor_open; sourceComponent: layer.group_editor }
    Loader {
        objectName: "sign_in_repair_slot"
        anchors.fill: parent
        active: layer.reauth_open
        sourceComponent: layer.sign_in_repair
        // A repair that closes over the address editor gives it the keyboard back.
        onItemChanged: if (!item && editor_slot.item) editor_slot.item.forceActiveFocus()
    }
    Loader { objectName: "update_dialog_slot"; anchors.fill: parent; active: layer.update_dialog_open; sourceComponent: layer.update_dialog }
}
