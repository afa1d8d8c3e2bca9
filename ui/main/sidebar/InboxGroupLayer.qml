// The overlay of the inbox-group editor: the editor, or in its place the
// confirmation of the group's deletion. Everything the two show lives in
// the InboxGroups global, so switching between them loses nothing.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: groups_layer
    objectName: "inbox_group_layer"
    readonly property bool editing: InboxGroups.group_id !== ""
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
        InboxGroups.validate_group(InboxGroups.group_name)
    }
    function error_text(kind) {
        return kind === 1 ? SidebarTexts.group_error_name(lang)
             : kind === 2 ? SidebarTexts.group_error_addresses(lang)
             : SidebarTexts.group_error_duplicate(lang)
    }

    // Why the group cannot be saved yet.
    component GroupValidationNotice: NoticeBox {
        objectName: "group_notice"
        text: groups_layer.error_text(InboxGroups.group_error)
    }

    // The way to the deletion of an existing group, at the end of the
    // editor; it only opens the question.
    component GroupDeleteEntry: Item {
        DangerButton {
            objectName: "group_delete_button"
            width: Math.min(implicitWidth, parent.width)
            height: 32
            text: SidebarTexts.group_delete_label(groups_layer.lang)
            onClicked: InboxGroups.group_delete_armed = true
        }
    }

    // The card in which a group is named and its addresses ticked.
    component InboxGroupEditor: DialogCard {
        objectName: "group_editor"
        title: groups_layer.editing ? SidebarTexts.group_edit_title(groups_layer.lang) : SidebarTexts.group_new_title(groups_layer.lang)
        primary_text: groups_layer.editing ? SidebarTexts.group_save_label(groups_layer.lang)
                                    : SidebarTexts.group_create_label(groups_layer.lang)
        secondary_text: SharedTexts.editor_cancel_label(groups_layer.lang)
        onBackdrop_clicked: InboxGroups.close_editor()
        onSecondary_clicked: InboxGroups.close_editor()
        onPrimary_clicked: InboxGroups.save_group(InboxGroups.group_name)

        TextField {
            objectName: "group_name_field"
            width: parent.width
            label: SidebarTexts.group_name_label(groups_layer.lang)
            placeholder: SidebarTexts.group_name_placeholder(groups_layer.lang)
            autofocus: true
            text: InboxGroups.group_name
            onEdited: (t) => { InboxGroups.group_name = t; groups_layer.revalidate() }
            onAccepted: InboxGroups.save_group(InboxGroups.group_name)
        }
        Text {
            textFormat: Text.PlainText
            text: SharedTexts.included_addresses_label(groups_layer.lang)
            font.pointSize: 12.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: SharedTexts.included_addresses_label(groups_layer.lang)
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
                        groups_layer.ticks_revision
                        const ticks = InboxGroups.member_ticks
                        if (!ticks || index >= ticks.count) return false
                        const t = ticks.get(index)
                        return t ? t.checked : false
                    }
                    onToggle: { InboxGroups.toggle_member(index); groups_layer.revalidate() }
                }
            }
        }
        Loader {
            objectName: "group_notice_slot"
            active: InboxGroups.group_saving && InboxGroups.group_error !== 0
            visible: active
            width: parent.width
            sourceComponent: GroupValidationNotice {}
        }
        Loader {
            objectName: "group_delete_slot"
            active: groups_layer.editing
            visible: active
            width: parent.width
            height: 32
            // The button keeps its text's width, within the column.
            sourceComponent: GroupDeleteEntry {}
        }
    }

    // The question before the open group is deleted.
    component GroupDeleteConfirmation: DialogCard {
        objectName: "group_delete_confirmation"
        max_width: 420
        title: SidebarTexts.group_delete_title_start(groups_layer.lang) + InboxGroups.group_name
               + SidebarTexts.group_delete_title_end(groups_layer.lang)
        primary_text: SidebarTexts.delete_label(groups_layer.lang)
        primary_destructive: true
        secondary_text: SharedTexts.editor_cancel_label(groups_layer.lang)
        onBackdrop_clicked: InboxGroups.group_delete_armed = false
        onSecondary_clicked: InboxGroups.group_delete_armed = false
        onPrimary_clicked: InboxGroups.delete_group(InboxGroups.group_id)

        HintText {
            objectName: "group_delete_body"
            width: parent.width
            font_size: 13.5
            color: Palette.colors.text_secondary
            text: SidebarTexts.group_delete_body(groups_layer.lang)
        }
    }

    Loader {
        objectName: "group_editor_card_slot"
        anchors.fill: parent
        active: !InboxGroups.group_delete_armed
        sourceComponent: InboxGroupEditor {}
    }
    Loader {
        objectName: "group_delete_confirmation_slot"
        anchors.fill: parent
        active: InboxGroups.group_delete_armed
        sourceComponent: GroupDeleteConfirmation {}
    }
}
