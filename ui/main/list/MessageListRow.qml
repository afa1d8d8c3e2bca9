// One row of the message list: an 81-px band showing one message or one
// conversation. Everything is bound to the `row` record, the `selected`
// flag and the row's own hover state; clicks, the check box and the context
// press are requests the list forwards to the list handlers.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property var row: null
    property bool selected: false
    property real row_width: 380
    signal clicked(bool toggle, bool range)
    // The pointer's position in the window, for the row's menu.
    signal context_menu_requested(point position)
    signal check_toggled()

    // Modifiers captured at the last press.
    property bool toggle_held: false
    property bool range_held: false

    readonly property bool has_row: row !== null && row !== undefined
    // An empty sender or subject reads as the fallback text; blanks stay.
    readonly property string shown_sender: !has_row ? ""
        : row.sender !== "" ? row.sender : SharedTexts.unknown_sender_text(Language.language)
    readonly property string shown_subject: !has_row ? ""
        : row.subject !== "" ? row.subject : SharedTexts.list_no_subject_text(Language.language)
    readonly property bool unread: has_row && row.unread
    readonly property bool checked: has_row && row.checked
    readonly property bool hovered: touch.containsMouse
    // The accessible name of the check box over the avatar.
    readonly property string check_label: checked ? SharedTexts.deselect_email_label(Language.language)
                                                  : SharedTexts.select_email_label(Language.language)
    readonly property bool dark: Theme.dark
    // The account's colour marks rows of several accounts, not those of a
    // list narrowed to one.
    readonly property bool strip_shown: has_row && !MailList.account_filter_on && row.account_color.a > 0
    readonly property string line3_text: {
        if (!has_row) return ""
        const a = row.account_name, s = row.snippet
        if (a !== "" && s !== "") return a + " \u00B7 " + s
        return a !== "" ? a : s
    }
    readonly property string accessible_summary: {
        if (!has_row) return ""
        const lang = Language.language
        let parts = []
        if (row.unread) parts.push(SharedTexts.row_unread_word(lang))
        if (row.starred) parts.push(SharedTexts.row_starred_word(lang))
        parts.push(shown_sender, shown_subject, row.date_text)
        if (row.has_attachments) parts.push(SharedTexts.row_attachment_word(lang))
        if (row.important) parts.push(SharedTexts.important_label(lang))
        if (row.answered) parts.push(SharedTexts.replied_label(lang))
        if (row.forwarded) parts.push(SharedTexts.forwarded_label(lang))
        if (row.muted) parts.push(SharedTexts.muted_conversation_label(lang))
        if (row.expired) parts.push(SharedTexts.offer_expired_label(lang))
        if (row.pending) parts.push(SharedTexts.row_pending_word(lang))
        return parts.join(", ")
    }

    // The cell of a conditional part of a line: it exists, and takes a cell
    // and the line's spacing, only while its part does.
    component LineSlot: Loader {
        visible: active
        Layout.alignment: Qt.AlignTop
    }
    // A state icon of line 1, 3 px below the line's top, as large as its
    // icon.
    component IconSlot: LineSlot {
        Layout.topMargin: 3
        Layout.minimumWidth: implicitWidth
        Layout.maximumWidth: implicitWidth
        Layout.minimumHeight: implicitHeight
        Layout.maximumHeight: implicitHeight
    }
    // A chip, 1 px below the line's top, as wide as its text.
    component ChipSlot: LineSlot {
        Layout.topMargin: 1
        Layout.minimumWidth: implicitWidth
        Layout.maximumWidth: implicitWidth
        Layout.minimumHeight: 17
        Layout.maximumHeight: 17
    }

    width: row_width
    height: 81
    Accessible.role: Accessible.ListItem
    Accessible.name: accessible_summary

    Rectangle {
        objectName: "row_background"
        anchors.fill: parent
        color: root.checked ? Palette.colors.row_checked_background
               : root.selected ? Palette.colors.selected_background
               : root.hovered ? Palette.colors.hover_background
               : Palette.colors.surface
    }
    Rectangle {
        y: 80
        width: root.width
        height: 1
        color: Palette.colors.border_subtle
    }
    // The markers exist only while their condition holds.
    Loader {
        active: root.selected && !root.strip_shown
        sourceComponent: RowSelectionBar { objectName: "row_selection_bar" }
    }
    Loader {
        active: root.strip_shown
        sourceComponent: RowAccountStrip {
            objectName: "row_account_strip"
            row: root.has_row ? root.row : null
        }
    }
    Loader {
        active: root.unread
        sourceComponent: RowUnreadDot { objectName: "row_unread_dot" }
    }

    Item {
        objectName: "row_check_box"
        x: 16
        y: 12
        width: 36
        height: 36
        // Checking the row swaps the avatar for the check circle.
        Loader {
            active: !root.checked
            sourceComponent: RowAvatar {
                objectName: "row_avatar"
                row: root.has_row ? root.row : null
            }
        }
        Loader {
            active: root.checked
            sourceComponent: RowCheckMark { objectName: "row_check_mark" }
        }
    }

    ColumnLayout {
        id: content
        x: 64
        y: 12
        width: Math.max(0, root.width - 80)
        height: 57
        spacing: 1

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Text {
                objectName: "row_sender"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.shown_sender
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 14 * 0.75
                font.weight: root.unread ? Font.Bold : Font.Medium
                color: Palette.colors.text_primary
                Accessible.ignored: true
            }
            // Each state icon exists only while its fact holds.
            IconSlot {
                active: root.has_row && root.row.muted
                sourceComponent: RowMutedIcon {}
            }
            IconSlot {
                active: root.has_row && root.row.important
                sourceComponent: RowImportantIcon {}
            }
            // An action on the message waits for its server.
            IconSlot {
                active: root.has_row && root.row.pending
                sourceComponent: RowStateIcon {
                    objectName: "row_pending"
                    source: "clock"
                    label: SharedTexts.row_pending_word(Language.language)
                }
            }
            IconSlot {
                active: root.has_row && root.row.answered
                sourceComponent: RowAnsweredIcon {}
            }
            IconSlot {
                active: root.has_row && root.row.forwarded
                sourceComponent: RowForwardedIcon {}
            }
            IconSlot {
                active: root.has_row && root.row.has_attachments
                sourceComponent: RowAttachmentIcon {}
            }
            Text {
                objectName: "row_date"
                textFormat: Text.PlainText
                text: root.has_row ? root.row.date_text : ""
                font.pointSize: 12 * 0.75
                font.weight: root.unread ? Font.Bold : Font.Normal
                color: root.unread ? (root.dark && root.selected ? Palette.colors.row_date_unread_selected : Palette.colors.accent)
                       : (root.dark && root.selected ? Palette.colors.row_line3_selected : Palette.colors.text_muted)
                Accessible.ignored: true
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                objectName: "row_subject"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.shown_subject
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 13.5 * 0.75
                font.weight: root.unread ? Font.Bold : Font.Normal
                color: Palette.colors.text_primary
                Accessible.ignored: true
            }
            ChipSlot {
                active: root.has_row && root.row.expired
                sourceComponent: RowExpiredChip {}
            }
            Repeater {
                model: root.has_row && root.row.labels ? root.row.labels : []
                delegate: RowLabelChip {
                    required property var modelData
                    required property int index
                    label_name: modelData.name
                    label_color: modelData.color
                    label_index: index
                }
            }
            // The count's cell stays at the end of the line while the pill
            // is hidden (then as wide as a "0" would make it), so subjects
            // end at the same place with or without a conversation.
            Item {
                objectName: "row_count_cell"
                readonly property int count: root.has_row ? root.row.thread_size : 0
                Layout.preferredWidth: Math.max(count_text.implicitWidth + 12, 20)
                Layout.preferredHeight: 18
                Layout.alignment: Qt.AlignTop
                RowThreadCountPill {
                    visible: parent.count > 0
                }
                Text {
                    id: count_text
                    textFormat: Text.PlainText
                    visible: parent.count > 0
                    text: String(parent.count)
                    x: (parent.width - implicitWidth) / 2
                    y: (18 - implicitHeight) / 2
                    font.pointSize: 10.5 * 0.75
                    color: Palette.colors.text_secondary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    Accessible.ignored: !visible
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            ChipSlot {
                active: root.has_row && root.row.match_count >= 2
                sourceComponent: RowMatchCountChip { count: root.has_row ? root.row.match_count : 0 }
            }
            ChipSlot {
                active: root.has_row && root.row.folder_name !== ""
                sourceComponent: RowFolderChip {
                    folder_role: root.has_row ? root.row.folder_role : ""
                    folder_name: root.has_row ? root.row.folder_name : ""
                }
            }
            ChipSlot {
                active: root.has_row && root.row.match_kind > 0
                sourceComponent: RowMatchChip { match_kind: root.has_row ? root.row.match_kind : 0 }
            }
            Text {
                objectName: "row_line3"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: root.line3_text
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pointSize: 12.5 * 0.75
                color: root.dark && root.selected ? Palette.colors.row_line3_selected : Palette.colors.text_muted
                Accessible.ignored: true
            }
            // The star of a starred message, at the top of the line.
            LineSlot {
                active: root.has_row && root.row.starred
                Layout.minimumWidth: 15
                Layout.maximumWidth: 15
                Layout.preferredWidth: 15
                Layout.minimumHeight: 15
                Layout.maximumHeight: 15
                Layout.preferredHeight: 15
                sourceComponent: RowStarIcon { objectName: "row_star" }
            }
        }
        Item { Layout.fillHeight: true }
    }

    MouseArea {
        id: touch
        objectName: "row_touch"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onPressed: function(mouse) {
            root.toggle_held = (mouse.modifiers & (Qt.ControlModifier | Qt.MetaModifier)) !== 0
            root.range_held = (mouse.modifiers & Qt.ShiftModifier) !== 0
            if (mouse.button === Qt.RightButton) {
                const p = touch.mapToItem(null, mouse.x, mouse.y)
                root.context_menu_requested(p)
            }
        }
        onClicked: function(mouse) {
            if (mouse.button === Qt.LeftButton) root.clicked(root.toggle_held, root.range_held)
        }
    }
    MouseArea {
        objectName: "row_check_touch"
        x: 16
        y: 12
        width: 36
        height: 36
        cursorShape: Qt.PointingHandCursor
        // The right button is taken too, so that it does not reach the row
        // below: a right press on the check box opens no menu.
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: function(mouse) {
            if (mouse.button === Qt.LeftButton) root.check_toggled()
        }
        Accessible.role: Accessible.CheckBox
        Accessible.checkable: true
        Accessible.checked: root.checked
        Accessible.name: root.check_label
        Accessible.onPressAction: root.check_toggled()
        Accessible.onToggleAction: root.check_toggled()
    }
}
