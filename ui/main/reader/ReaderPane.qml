// The reader pane: the opened message, or its conversation as a column of
// entries, each in the form its row asks for (ReaderEntryItem).
import QtQuick
import QtQuick.Layouts
import Kelvaran.Globals as K
import Kelvaran.Widgets
import Kelvaran.ReaderSecurity

Rectangle {
    id: pane
    objectName: "reader_view"
    // The window colour under a message shown alone as under the cards of a
    // conversation.
    color: K.Palette.colors.window_background
    clip: true

    readonly property int lang: K.Language.language
    // The open message's marks and the notice under its subject (its failed
    // load; kind 0 shows none), which the window passes on from its own.
    property bool open_message_unread: false
    property bool open_message_starred: false
    property var open_message_notice: null
    // The subject of the list row the open message was chosen from, as the
    // window passes it on: the header shows it until the reader names the
    // open message's own subject.
    property string selected_row_text: ""
    // A reader menu closed (the More menu in any way, the quick replies
    // menu by a row): the window hands the keyboard back to its main view.
    signal reader_menu_closed()
    // An action of the bar asks for the keyboard to go back to the main view.
    signal focus_main_view()
    signal settings_requested()

    // A 32-px row whose top 20 px hold the struck-through bell and "Muted
    // conversation" from its left edge, the text taking the rest of the
    // width. Its words stop short of the `end_width` at the right that
    // another marker of the row takes (cut with an ellipsis if need be).
    component MutedNotice: Item {
        id: muted_notice
        objectName: "reader_muted_notice"
        property real end_width: 0
        height: 32
        Row {
            id: muted_line
            width: parent.width
            height: 20
            spacing: 4
            Icon {
                id: muted_bell
                y: (20 - 13) / 2
                size: 13
                source: "bell_off"
                tint: K.Palette.colors.text_secondary
                Accessible.ignored: true
            }
            Text {
                objectName: "reader_muted_text"
                width: muted_line.width - muted_bell.width - muted_line.spacing
                height: 20
                verticalAlignment: Text.AlignVCenter
                text: K.SharedTexts.muted_conversation_label(pane.lang)
                rightPadding: muted_notice.end_width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: K.Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    // The line that fills the pane while no message is open.
    component ReaderPlaceholder: Text {
        objectName: "reader_empty"
        text: K.SharedTexts.choose_message_text(pane.lang)
        textFormat: Text.PlainText
        font.pixelSize: 15
        color: K.Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // Made only while nothing is shown, so it is never announced behind an
    // open message.
    Loader {
        active: list.count === 0
        anchors.centerIn: parent
        sourceComponent: ReaderPlaceholder {}
    }

    // The width the reader gives its messages (the column inside its
    // 32-px margins): narrow readers shorten some cards' buttons, and a
    // sent message's status panel is measured from it.
    Binding {
        target: K.Reader
        property: "reader_width"
        value: list.width - 64
    }
    // The pane's geometry for the logic, written when the pane is made and
    // again with every change: the top edge of the scrolling area in the
    // window, its height, and the width of the content column.
    Binding {
        target: K.Reader
        property: "viewport_top"
        value: { pane.x; pane.y; pane.height; list.y; return list.mapToItem(null, 0, 0).y }
    }
    Binding {
        target: K.Reader
        property: "viewport_height"
        value: list.height
    }
    Binding {
        target: K.Reader
        property: "reader_content_width"
        value: list.width - 64
    }

    // The scroll position, shared both ways with the logic: 0 at the top,
    // negative when scrolled down. The logic sets 0 when another message
    // opens; the pane writes every scroll back.
    // Each side's write is not echoed back to it.
    readonly property real scroll_y: -(list.contentY - list.originY + list.topMargin)
    property bool scroll_echo: false
    onScroll_yChanged: {
        if (scroll_echo || K.Reader.reader_scroll_y === scroll_y) return
        scroll_echo = true
        K.Reader.reader_scroll_y = scroll_y
        scroll_echo = false
    }
    function apply_scroll_y() {
        const y = list.originY - list.topMargin - K.Reader.reader_scroll_y
        if (Math.abs(list.contentY - y) < 0.01) return
        scroll_echo = true
        list.contentY = y
        scroll_echo = false
    }
    Connections {
        target: K.Reader
        function onReader_scroll_yChanged() { if (!pane.scroll_echo) pane.apply_scroll_y() }
    }

    // Bodies are painted for a theme: a switch paints them again.
    Connections {
        target: K.Theme
        function onDarkChanged() { K.Reader.toggle_dark_adaptation(-1) }
    }

    // Opens the action menu of one message at a place of the pane, never
    // left of the header line that asked; any menu still open closes first.
    // The menu follows the asking header's record while it is open.
    function open_menu(header, x, y) {
        menu.active = false
        menu.header = header
        menu.active = true
        menu.item.panel_x = x
        menu.item.panel_y = y
    }

    // The More menu under its button, right-aligned with it and never left
    // of the pane; the reader fills what it offers first, and every opening
    // starts on the action list.
    function open_more_menu(button) {
        K.Reader.prepare_reader_menu()
        const at = button.mapToItem(pane, 0, 0)
        K.Reader.reader_menu_open = false
        more_menu.menu_x = Math.max(0, at.x + button.width - 288)
        more_menu.menu_y = at.y + button.height
        K.Reader.reader_menu_open = true
    }

    // A row that acts closes the More menu and the keyboard goes to the main
    // view; Escape or a click outside leave it to the menu, which gives it
    // back to the control it came from (the More button when the keyboard
    // opened it), or, when it knows none, to the main view too.
    function close_more_menu(to_main_view) {
        if (!K.Reader.reader_menu_open) return
        K.Reader.reader_menu_open = false
        if (to_main_view) pane.reader_menu_closed()
    }

    // The quick replies menu, left-aligned under the chevron that asked,
    // never left of the pane and, as the chevron sits at the pane's right
    // end, moved left as far as it takes to end inside it; every opening
    // builds it afresh.
    function open_quick_replies(button) {
        const at = button.mapToItem(pane, 0, 0)
        quick_replies.active = false
        quick_replies.quick_replies_x = Math.max(0, Math.min(at.x, pane.width - 288))
        quick_replies.quick_replies_y = at.y + button.height
        quick_replies.visible = true
        quick_replies.active = true
    }

    // Hidden at once; the instance goes once the row that closed it has
    // finished its own action.
    function close_quick_replies() {
        quick_replies.visible = false
        Qt.callLater(() => { if (!quick_replies.visible) quick_replies.active = false })
    }

    // Every menu of the pane goes: the More menu, a message's action menu and
    // the quick replies.
    function close_menus() {
        close_more_menu(true)
        menu.active = false
        if (quick_replies.active) close_quick_replies()
    }

    // Only while a message is shown, so that nothing absent is announced.
    Loader {
        id: top_bar
        active: list.count > 0
        width: parent.width
        height: item ? item.implicitHeight : 0
        sourceComponent: ReaderTopBar {
            open_message_unread: pane.open_message_unread
            open_message_starred: pane.open_message_starred
            onQuick_replies_requested: (button) => pane.open_quick_replies(button)
            onMore_requested: (button) => pane.open_more_menu(button)
            onFocus_main_view: pane.focus_main_view()
        }
    }

    // A reply opened in place sits under the last message: once its box
    // has taken its height the pane shows the end, where it is. The timer
    // runs while the logic asks, and its first tick clears the request, so
    // a second request while one waits does not push the scroll further.
    Timer {
        id: scroll_to_end
        interval: 80
        repeat: true
        running: K.Composer.scroll_to_reply
        onTriggered: {
            K.Composer.scroll_to_reply = false
            // The last row first (its delegate is made if it was not), so
            // the list knows its whole height.
            list.positionViewAtEnd()
            const end = list.height - (list.contentHeight + list.topMargin + list.bottomMargin)
            K.Reader.reader_scroll_y = end < 0 ? end : 0
            pane.apply_scroll_y()
        }
    }

    ListView {
        id: list
        objectName: "reader_list"
        anchors.fill: parent
        anchors.topMargin: top_bar.height
        // The column: 22 px above its first row and 32 below the last, 8
        // between messages and 14 between the rows above them, the messages
        // and the reply.
        topMargin: 22
        bottomMargin: 32
        spacing: 8
        readonly property int column_spacing: 14
        model: K.Reader.reader_rows
        boundsBehavior: Flickable.StopAtBounds
        // Messages scroll under the top bar, never over it.
        clip: true
        Accessible.role: Accessible.List
        Accessible.name: K.SharedTexts.conversation_list_label(K.Reader.conversation_size, pane.lang)

        delegate: ReaderEntryItem {
            required property var row
            // 32 px on each side; a page wider than the column between them
            // (a 600-pixel newsletter in a narrow pane) takes from them what
            // it needs, so that it shows whole wherever the pane holds it.
            // What it needs is read from a frame of the page wider than the
            // width it was laid out at (the row's content width, 0 for a
            // page that fits), and forgotten when the pane changes width:
            // the page is laid out again for the new one.
            property real page_needs: 0
            readonly property real shown_page_width: row ? row.page_content_width : 0
            // Each frame of the page comes with a source of its own.
            readonly property string shown_frame: row ? row.body_source : ""
            function fit_page() {
                if (shown_page_width > 0)
                    page_needs = Math.ceil(shown_page_width)
            }
            onShown_page_widthChanged: fit_page()
            onShown_frameChanged: fit_page()
            Connections {
                target: list
                function onWidthChanged() { page_needs = 0 }
            }
            readonly property real side: page_needs > list.width - 64
                                         ? Math.max(0, Math.floor((list.width - page_needs) / 2)) : 32
            x: side
            width: list.width - 2 * side
            height: implicitHeight
            entry: row
            view: list
        }

        // Above the messages, 14 px apart: the subject, the notice about a
        // failed load while there is one, an empty row that adds one more
        // gap, and the note of a muted conversation of several messages.
        // Made only while a message is shown, so that no subject stands over
        // the empty pane.
        header: Item {
            width: list.width
            height: head.item ? head.item.implicitHeight + list.column_spacing : 0
            Loader {
                id: head
                active: list.count > 0
                x: 32
                width: list.width - 64
                sourceComponent: ColumnLayout {
                    objectName: "reader_head"
                    spacing: list.column_spacing
                    // The subject without its "Re:" or "Fwd:", an arrow in front
                    // saying which of the two it was.
                    Row {
                        objectName: "reader_subject_row"
                        Layout.fillWidth: true
                        spacing: 8
                        Loader {
                            active: K.Reader.open_message_reply_kind !== K.SubjectReplyKind.None
                            visible: active
                            y: 5
                            sourceComponent: Icon {
                                objectName: "reader_subject_kind"
                                size: 22
                                source: K.Reader.open_message_reply_kind === K.SubjectReplyKind.Reply ? "subject_reply" : "subject_forward"
                                tint: K.Palette.colors.text_muted
                                Accessible.role: Accessible.StaticText
                                Accessible.name: K.Reader.open_message_reply_kind === K.SubjectReplyKind.Reply
                                                 ? K.SharedTexts.subject_reply_tag_label(pane.lang)
                                                 : K.SharedTexts.subject_forward_tag_label(pane.lang)
                            }
                        }
                        Text {
                            objectName: "reader_subject"
                            width: parent.width - (K.Reader.open_message_reply_kind !== K.SubjectReplyKind.None ? 22 + parent.spacing : 0)
                            text: K.Reader.open_subject !== "" ? K.Reader.open_subject
                                  : pane.selected_row_text !== "" ? pane.selected_row_text
                                  : K.SharedTexts.list_no_subject_text(pane.lang)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.family: K.Fonts.reading_family
                            font.pixelSize: 24
                            font.weight: Font.DemiBold
                            color: K.Palette.colors.text_primary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    // What went wrong with the opened message (its load failed);
                    // the line wraps and keeps its orange in both themes.
                    Loader {
                        Layout.fillWidth: true
                        active: !!pane.open_message_notice && pane.open_message_notice.kind !== 0
                        visible: active
                        sourceComponent: Text {
                            objectName: "reader_notice_line"
                            readonly property var notice: pane.open_message_notice
                            text: K.StatusTexts.status_message_text(notice.kind, notice.text, notice.detail, 0, "", pane.lang)
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: 14
                            color: K.Palette.colors.reader_notice_text
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                    // No height of its own: one more gap between the subject and
                    // what follows.
                    Item {
                        objectName: "reader_head_spacer"
                        Layout.fillWidth: true
                        Layout.minimumHeight: 0
                        Layout.maximumHeight: 0
                    }
                    // A muted conversation says so above its messages: the
                    // notice from the left edge of the row, the "Muted" chip
                    // at its right end.
                    Loader {
                        Layout.fillWidth: true
                        Layout.preferredHeight: 32
                        active: K.Reader.conversation_muted && K.Reader.conversation_size > 1
                        visible: active
                        sourceComponent: Item {
                            objectName: "reader_muted_row"
                            height: 32
                            MutedNotice {
                                width: parent.width
                                // 8 px clear of the chip.
                                end_width: muted_chip.end_width + 8
                            }
                            MutedChip {
                                id: muted_chip
                                width: parent.width
                            }
                        }
                    }
                }
            }
        }

        // The reply under the message: its prompt, or the reply in place.
        // The gap above it stays while the reply is hidden.
        footer: Item {
            width: list.width
            height: list.column_spacing + reply_area.height
            ReplyArea {
                id: reply_area
                x: 32
                y: list.column_spacing
                width: list.width - 64
                area_visible: list.count > 0 && K.Composer.reply_target_known
            }
        }
    }

    // Shown only while the conversation is taller than the pane.
    ThinScrollBar {
        objectName: "reader_scroll_bar"
        view: list
        x: list.width - 10
        z: 1
    }

    // What can lie over the whole pane, from the lowest: a PDF attachment
    // shown in place (z 11), the similar-messages panel (z 12), a message's
    // security details or its key question (z 13); all of them over the
    // pane's menus (z 10).
    Loader {
        objectName: "pdf_viewer_slot"
        anchors.fill: parent
        z: 11
        active: K.PdfViewer.pdf_viewer_open
        sourceComponent: PdfViewerOverlay {}
    }
    SimilarEmailsOverlay {
        anchors.fill: parent
        z: 12
        // The panel took the keys while open; once it is gone they go back
        // to the main view.
        onActiveChanged: if (!active) pane.focus_main_view()
    }

    Loader {
        id: menu
        // The header whose button opened the menu; the menu closes with it.
        property Item header: null
        onHeaderChanged: if (!header) active = false
        active: false
        anchors.fill: parent
        z: 10
        sourceComponent: MessageActionMenu {
            readonly property var entry: menu.header ? menu.header.message : undefined
            message_index: entry ? entry.index : 0
            message_seen: entry ? entry.seen : false
            can_react: entry ? entry.can_react : false
            onClose: menu.active = false
        }
    }
    Loader {
        id: more_menu
        objectName: "reader_menu_host"
        property real menu_x: 0
        property real menu_y: 0
        active: K.Reader.reader_menu_open
        anchors.fill: parent
        z: 10
        sourceComponent: ReaderMenuPopup {
            menu_x: more_menu.menu_x
            menu_y: more_menu.menu_y
            onDismissed: pane.close_more_menu(!gives_keyboard_back)
            onMenu_closed: pane.close_more_menu(true)
        }
    }
    // The security details of one message, over the whole pane.
    Loader {
        objectName: "security_details_host"
        active: K.Reader.security_details_open
        anchors.fill: parent
        z: 13
        sourceComponent: SecurityDetailsPanel {}
    }
    // The key question of a message without details of its own.
    Loader {
        objectName: "key_change_host"
        active: !K.Reader.security_details_open && K.Reader.security_details.key_change_pending
        anchors.fill: parent
        z: 13
        sourceComponent: KeyChangeQuestion {}
    }

    Loader {
        id: quick_replies
        objectName: "quick_replies_host"
        property real quick_replies_x: 0
        property real quick_replies_y: 0
        active: false
        anchors.fill: parent
        z: 10
        sourceComponent: QuickRepliesPanel {
            panel_x: quick_replies.quick_replies_x
            panel_y: quick_replies.quick_replies_y
            onDismissed: pane.close_quick_replies()
            onMenu_closed: pane.reader_menu_closed()
            onSettings_requested: pane.settings_requested()
        }
        onLoaded: item.forceActiveFocus()
    }
}
