// The overlay of the inbox-group editor: the editor, or in its place the
// confirmation of the group's deletion. Everything the two show lives in
// the InboxGroups global, so switching between them loses nothing.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: groups_layer
    objectName: "inbox_group_layer"
    // A saved group is open (a new one has no id yet).
    readonly property bool existing_group: InboxGroups.group_id !== ""
    readonly property int lang: Language.language
    // A tick flipped in place changes no property: the rows read the ticks
    // again through this counter.
    property int ticks_revision: 0
    Connections {
        target: InboxGroups.member_ticks
        ignoreUnknownSignals: true
        function onDataChanged() { groups_layer.ticks_revision++ }
        function onModelReset() { groups_layer.ticks_revision++ }
    }

    // After a first save attempt, every edit checks the input again.
    function revalidate() {
        if (!InboxGroups.group_saving) return
        InboxGroups.validate_group(InboxGroups.group_name, InboxGroups.member_ticks)
    }
    function error_text(kind) {
        return kind === GroupError.Name ? SidebarTexts.group_error_name(lang)
             : kind === GroupError.NoAccount ? SidebarTexts.group_error_addresses(lang)
             : SidebarTexts.group_error_duplicate(lang)
    }

    // Why the group cannot be saved yet.
    component GroupValidationNotice: NoticeBox {
        property var overlay: null
        objectName: "group_notice"
        text: overlay ? overlay.error_text(InboxGroups.group_error) : ""
    }

    // The way to the deletion of an existing group, at the end of the
    // editor; it only opens the question.
    component GroupDeleteEntry: Item {
        property int lang: Language.language
        DangerButton {
            objectName: "group_delete_button"
            width: Math.min(implicitWidth, parent.width)
            height: 32
            text: SidebarTexts.group_delete_label(parent.lang)
            onClicked: InboxGroups.group_delete_armed = true
        }
    }

    // The editor of the open group: its name and its member addresses.
    component InboxGroupEditor: DialogCard {
        id: group_editor
        property var overlay: null
        readonly property bool editing: overlay ? overlay.existing_group : false
        readonly property int lang: Language.language
        objectName: "group_editor"
        title: group_editor.editing ? SidebarTexts.group_edit_title(group_editor.lang) : SidebarTexts.group_new_title(group_editor.lang)
        primary_text: group_editor.editing ? SidebarTexts.group_save_label(group_editor.lang)
                                    : SidebarTexts.group_create_label(group_editor.lang)
        secondary_text: SharedTexts.editor_cancel_label(group_editor.lang)
        onBackdrop_clicked: InboxGroups.close_editor()
        onSecondary_clicked: InboxGroups.close_editor()
        onPrimary_clicked: InboxGroups.save_group(InboxGroups.group_name, InboxGroups.member_ticks)

        TextField {
            objectName: "group_name_field"
            width: parent.width
            label: SidebarTexts.group_name_label(group_editor.lang)
            placeholder: SidebarTexts.group_name_placeholder(group_editor.lang)
            autofocus: true
            text: InboxGroups.group_name
            onEdited: (t) => { InboxGroups.group_name = t; group_editor.overlay.revalidate() }
            onAccepted: InboxGroups.save_group(InboxGroups.group_name, InboxGroups.member_ticks)
        }
        Text {
            textFormat: Text.PlainText
            text: SharedTexts.included_addresses_label(group_editor.lang)
            font.pointSize: 12.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: SharedTexts.included_addresses_label(group_editor.lang)
        }
        Column {
            objectName: "group_members"
            width: parent.width
            Repeater {
                model: Accounts.accounts
                delegate: GroupMemberRow {
                    required property var row
                    required property int index
                    objectName: "member_row_" + index
                    width: parent ? parent.width : 0
                    account: row
                    checked: {
                        group_editor.overlay.ticks_revision
                        const ticks = InboxGroups.member_ticks
                        if (!ticks || index >= ticks.count) return false
                        const t = ticks.get(index)
                        return t ? t.checked : false
                    }
                    onToggle: { InboxGroups.toggle_member(index); group_editor.overlay.revalidate() }
                }
            }
        }
        Loader {
            objectName: "group_notice_slot"
            active: InboxGroups.group_saving && InboxGroups.group_error !== GroupError.None
            visible: active
            width: parent.width
            sourceComponent: Component { GroupValidationNotice { overlay: group_editor.overlay } }
        }
        Loader {
            objectName: "group_delete_slot"
            active: group_editor.editing
            visible: active
            width: parent.width
            height: 32
            // The button keeps its text's width, within the column.
            sourceComponent: GroupDeleteEntry {}
        }
    }

    // The confirmation asked before the open group is deleted. Delete leaves
    // it open until the application has removed the group; Cancel and the
    // backdrop go back to the editor.
    component GroupDeletionDialog: DialogCard {
        id: deletion
        property var overlay: null
        readonly property int lang: Language.language
        signal confirmed()
        signal dismissed()
        onConfirmed: InboxGroups.delete_group(InboxGroups.group_id)
        onDismissed: InboxGroups.group_delete_armed = false
        objectName: "group_delete_confirmation"
        max_width: 420
        title: SharedTexts.group_deletion_question(InboxGroups.group_name, deletion.lang)
        primary_text: SidebarTexts.delete_label(deletion.lang)
        primary_destructive: true
        secondary_text: SharedTexts.editor_cancel_label(deletion.lang)
        onBackdrop_clicked: deletion.dismissed()
        onSecondary_clicked: deletion.dismissed()
        onPrimary_clicked: deletion.confirmed()

        HintText {
            objectName: "group_delete_body"
            width: parent.width
            font_size: 13.5
            color: Palette.colors.text_secondary
            text: SidebarTexts.group_delete_body(deletion.lang)
        }
    }

    Loader {
        objectName: "group_editor_card_slot"
        anchors.fill: parent
        active: !InboxGroups.group_delete_armed
        sourceComponent: Component { InboxGroupEditor { overlay: groups_layer } }
    }
    Loader {
        objectName: "group_delete_confirmation_slot"
        anchors.fill: parent
        active: InboxGroups.group_delete_armed
        sourceComponent: Component { GroupDeletionDialog { overlay: groups_layer } }
    }
}
