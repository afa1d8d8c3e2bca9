// The accounts page while no address is open: every address (a click opens
// it), the outcome of the last account operation, "Add an address", then
// the inbox groups with their order and edit buttons and "New group".
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: section
    objectName: "inbox_groups_section"
    required property var page
    spacing: 2
    width: page.section_width

    Repeater {
        objectName: "address_rows"
        model: Accounts.accounts
        delegate: AddressRow {
            required property int index
            required property var model
            objectName: "address_row_" + index
            width: section.width
            email: model.email
            display_name: model.display_name
            initials: model.initials
            color: model.color
            sign_in_kind: model.sign_in_kind
            status: model.status
            needs_reconnect: model.needs_reconnect
            onClicked: {
                const r = AccountsTexts.row_at(Accounts.accounts, index)
                Accounts.edited_display_name = r.display_name
                section.page.address_subpage_open = false
                Accounts.edited_address_index = index
            }
        }
    }
    Loader {
        objectName: "account_test_line_slot"
        active: Accounts.account_test_result.kind !== 0
        visible: active
        width: section.width
        sourceComponent: HintText {
            objectName: "account_test_line"
            width: section.width
            font_size: 13
            color: Palette.colors.text_secondary
            text: AccountsTexts.status_text(Accounts.account_test_result)
        }
    }
    Item {
        width: section.width
        height: 40
        PushButton {
            objectName: "add_address"
            icon: "plus"
            caption_announced: true
            height: 32
            width: Math.min(implicitWidth, section.width)
            label: AccountsPageTexts.add_address(Language.language)
            onClicked: Accounts.add_address()
        }
    }
    SectionLabel {
        width: section.width
        text: AccountsPageTexts.inbox_groups_heading(Language.language)
    }
    HintText {
        width: section.width
        font_size: 12.5
        color: Palette.colors.text_secondary
        text: AccountsPageTexts.inbox_groups_hint(Language.language)
    }
    Loader {
        objectName: "no_groups_slot"
        active: !InboxGroups.group_rows || InboxGroups.group_rows.count === 0
        visible: active
        width: section.width
        sourceComponent: InboxGroupsEmptyHint { width: section.width }
    }
    Repeater {
        objectName: "group_rows"
        model: InboxGroups.group_rows
        delegate: InboxGroupRow {
            required property int index
            required property var model
            objectName: "inbox_group_row_" + index
            width: section.width
            group_id: model.id
            name: model.name
            address_count: model.address_count
            is_first: index === 0
            is_last: index === InboxGroups.group_rows.count - 1
            onMove_up: InboxGroups.move_group(group_id, -1)
            onMove_down: InboxGroups.move_group(group_id, 1)
            onEdit: InboxGroups.edit_group(group_id)
        }
    }
    Item {
        width: section.width
        height: 40
        PushButton {
            objectName: "new_group"
            icon: "plus"
            caption_announced: true
            height: 32
            width: Math.min(implicitWidth, section.width)
            label: AccountsPageTexts.new_group(Language.language)
            onClicked: InboxGroups.new_group()
        }
    }
}
