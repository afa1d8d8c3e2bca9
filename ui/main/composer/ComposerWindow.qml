// The floating panel in which the user writes a draft: a card anchored to
// the bottom-right of its area that can be dragged by its title bar,
// resized by its left and top edges, minimised to its title bar, maximised
// over the area and closed. It keeps only presentation state (its drag
// offsets); the draft, the window states and the chosen size live in the
// Composer global, and every action leaves through a Composer callback.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "composer_window"
    property real host_width: 0
    property real host_height: 0
    property bool fill_host: false

    readonly property bool maximised: Composer.composer_maximised || fill_host
    readonly property bool minimised: Composer.composer_minimised && !fill_host
    readonly property real available_width: fill_host ? host_width : host_width - 48
    readonly property real available_height: fill_host ? host_height : host_height - 48
    readonly property real default_height: Composer.window_height > 0 ? Composer.window_height
                                             : Composer.event_mode ? 680 : 560
    // The panel's own least size, from its sections. Across: the title
    // row (16 + 12 of padding, 28 per window button and 2 between cells)
    // or the widest section present, whichever is larger: the action bar
    // (12 at either end, its buttons at their own widths, the gaps on both
    // sides of the free room and the 32-px Discard button), the forward-mode
    // row, the header (the recipient row), the event form and the body
    // column (the chips that keep their widths). A narrower panel would run
    // the option buttons under Discard and past its edge. Down: the 40-px
    // title bar, then the 44-px action bar, the forward-mode row and the
    // event form when shown, the header and the body column at its least
    // (its 90-px editor and the rows under it).
    readonly property real title_row_minimum_width: 16 + 12 + button_count * (28 + 2)
    // The window buttons of the title bar: minimise, maximise, close; a
    // panel filling its host closes only.
    readonly property var title_button_kinds: fill_host ? [2] : [0, 1, 2]
    readonly property int button_count: title_button_kinds.length
    readonly property real action_bar_minimum_width: 12 + action_row.implicitWidth + 2 * action_row.spacing + 32 + 12
    readonly property real forward_row_minimum_width: forward_slot.item ? forward_slot.item.minimum_width : 0
    // The To row's 4-px gap stays when no Cc or Bcc toggle is left.
    readonly property real header_minimum_width: 32 + to_field.minimum_width + 4 + copy_toggles.width
    readonly property real event_form_minimum_width: event_slot.item ? 32 + event_slot.item.minimum_width : 0
    readonly property real body_minimum_width: 32 + Math.max(
        quick_reply_slot.item ? quick_reply_slot.item.implicitWidth : 0,
        original_message_slot.item ? original_message_slot.item.chip_width : 0)
    readonly property real content_minimum_width: Math.max(action_bar_minimum_width, forward_row_minimum_width,
                                                           header_minimum_width, event_form_minimum_width,
                                                           body_minimum_width)
    readonly property real minimum_width: Math.max(title_row_minimum_width, content_minimum_width)
    // The column's own height counts the editor at its preferred height
    // (never under its 90-px least): the least puts 90 in its place.
    readonly property real body_minimum_height: 8 + Math.max(90, body_column.implicitHeight
        - Math.max(90, body_editor.implicitHeight) + 90) + 8
    readonly property real minimum_height: 40 + 44 + forward_slot.height + header.height + event_slot.height
        + body_minimum_height
    readonly property real panel_width: minimised ? 320 : maximised ? available_width
        : Math.max(Math.min(Composer.window_width > 0 ? Composer.window_width : 720, available_width),
                   Math.min(available_width, Math.max(420, minimum_width)))
    readonly property real panel_height: minimised ? 40 : maximised ? available_height
        : Math.max(Math.min(default_height, available_height),
                   Math.min(available_height, Math.max(320, minimum_height)))
    property real drag_offset_x: 0
    property real drag_offset_y: 0
    property real press_x: 0
    property real press_y: 0

    readonly property string title: Composer.event_mode
        ? (Composer.event_title !== "" ? Composer.event_title : SharedTexts.new_event_title(Language.language))
        : (Composer.subject !== "" ? Composer.subject : ComposerViewTexts.new_message_title(Language.language))
    readonly property int identity_count: Composer.sender_addresses ? Composer.sender_addresses.count : 0
    // Counts the replacements of the identities: a list replaced by one of
    // the same length is read again too.
    property int identity_revision: 0
    Connections {
        target: Composer.sender_addresses
        function onModelReset() { ++root.identity_revision }
        function onDataChanged() { ++root.identity_revision }
    }
    readonly property var identity_texts: {
        const rows = []
        const model = Composer.sender_addresses
        const count = model ? model.count : 0
        void identity_revision
        for (let i = 0; i < count; ++i) rows.push(model.get(i).text)
        return rows
    }
    // Texts of the option buttons: a panel filling its host shows icons only.
    readonly property string attach_button_label: fill_host ? "" : SharedTexts.attach_file_label(Language.language)
    readonly property string encrypted_button_label: fill_host ? "" : SharedTexts.encrypted_file_label(Language.language)
    readonly property string read_receipt_button_label: fill_host ? "" : SharedTexts.read_receipt_label(Language.language)
    readonly property string encrypted_button_hint: SharedTexts.attach_encrypted_file_hint(Language.language)
    readonly property string read_receipt_button_hint: SharedTexts.read_receipt_hint(Language.language)
    readonly property bool encrypted_button_hovered: encrypted_file_button.hovered
    readonly property bool read_receipt_button_hovered: read_receipt_button.hovered
    readonly property bool copy_rows_allowed: !Composer.event_mode && !Composer.newsletter_mode
    readonly property real inner_width: panel_width - 32

    x: maximised && !minimised ? (fill_host ? 0 : 24)
       : Math.max(0, Math.min(host_width - 80,
                              host_width - panel_width - (minimised ? 24 : 32) + drag_offset_x))
    y: maximised && !minimised ? (fill_host ? 0 : 24)
       : Math.max(0, Math.min(host_height - 40, host_height - panel_height - 32 + drag_offset_y))
    width: panel_width
    height: panel_height

    function apply_focus() {
        const target = Composer.focus_target
        if (target === FocusTarget.To) to_field.focus_input()
        else if (target === FocusTarget.Subject) {
            // An invitation's title stands where the subject would.
            if (Composer.event_mode && event_slot.item) event_slot.item.focus_title()
            else subject_input.forceActiveFocus()
        }
        else body_editor.focus_message_body_editor(Composer.focus_target_index)
    }
    // Every new request moves the focus, also to the target it already has.
    readonly property int focus_serial: Composer.focus_request_serial
    onFocus_serialChanged: apply_focus()

    // The panel's shadow falls on the views around it, 8 px downwards.
    Shadow {
        y: 8
        width: root.width
        height: root.height
        radius: 6
        blur: 24
        color: Palette.colors.composer_shadow
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        border.width: 1
        border.color: Palette.colors.border_subtle
        color: Palette.colors.surface
    }

    FocusScope {
        id: key_scope
        objectName: "composer_keys"
        anchors.fill: parent
        Keys.onPressed: function(event) {
            if (root.send_key(event)) {
                event.accepted = true
            } else if ((event.modifiers & Qt.ControlModifier) !== 0 && event.key === Qt.Key_S) {
                // Ctrl+S saves the draft now.
                Composer.save_draft_requested()
                event.accepted = true
            } else if (event.text === "\u001b" || event.key === Qt.Key_Escape) {
                Composer.escape_pressed()
                event.accepted = true
            }
        }

        // Title bar: the title, the drag area and the window buttons.
        Item {
            id: title_bar
            objectName: "composer_title_bar"
            width: root.width
            height: 40
            Rectangle {
                width: parent.width
                height: 40
                radius: 6
                color: Palette.colors.accent_fixed
            }
            // Square bottom corners, minimised too: only the top is rounded.
            Rectangle {
                objectName: "composer_title_bar_bottom"
                y: 20
                width: parent.width
                height: 20
                color: Palette.colors.accent_fixed
            }
            Text {
                objectName: "composer_title"
                textFormat: Text.PlainText
                x: 16
                width: Math.max(0, title_buttons.x - 2 - 16)
                height: 40
                text: root.title
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
                font.pointSize: 13 * 0.75
                font.weight: Font.DemiBold
                color: Palette.colors.on_accent
                Accessible.role: Accessible.TitleBar
                Accessible.name: text
            }
            MouseArea {
                objectName: "composer_drag_area"
                width: Math.max(0, root.width - (root.fill_host ? 28 : 84) - 20)
                height: 40
                cursorShape: root.maximised ? Qt.ArrowCursor : Qt.SizeAllCursor
                onPressed: function(mouse) {
                    root.press_x = mouse.x
                    root.press_y = mouse.y
                }
                onPositionChanged: function(mouse) {
                    if (!pressed || root.maximised) return
                    root.drag_offset_x += mouse.x - root.press_x
                    root.drag_offset_y += mouse.y - root.press_y
                }
                onClicked: if (Composer.composer_minimised) Composer.composer_minimised = false
            }
            Row {
                id: title_buttons
                x: root.width - 12 - width
                y: 6
                spacing: 2
                Repeater {
                    model: root.title_button_kinds
                    delegate: ComposerWindowButton {
                        required property var modelData
                        kind: modelData
                    }
                }
            }
        }

        // Everything under the title bar; hidden while minimised.
        Item {
            id: content
            objectName: "composer_content"
            y: 40
            width: root.width
            height: Math.max(0, root.height - 40)
            visible: !root.minimised
            enabled: !root.minimised

            // How a forwarded original goes out, right under the action bar.
            Loader {
                id: forward_slot
                objectName: "forward_mode_slot"
                active: Composer.forward_choice_visible
                visible: active
                y: 44
                width: root.width
                height: active ? 40 : 0
                sourceComponent: ForwardModeSelector { width: root.width }
            }

            Column {
                id: header
                objectName: "composer_header"
                // Above the body column: a suggestions card hangs over it.
                z: 5
                y: 44 + forward_slot.height
                width: root.width
                topPadding: 4

                // Sender row.
                Item {
                    x: 16
                    width: root.inner_width
                    height: 38
                    Rectangle {
                        y: 37
                        width: parent.width
                        height: 1
                        color: Palette.colors.border_subtle
                    }
                    Text {
                        id: from_label
                        textFormat: Text.PlainText
                        width: Math.max(40, implicitWidth)
                        height: 38
                        text: SharedTexts.from_label(Language.language)
                        verticalAlignment: Text.AlignVCenter
                        font.pointSize: 12 * 0.75
                        font.weight: Font.DemiBold
                        color: Palette.colors.text_secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Loader {
                        id: sender_text_slot
                        objectName: "sender_text_slot"
                        active: !sender_picker_slot.active
                        visible: active
                        x: from_label.width + 8
                        width: Math.max(0, parent.width - x)
                        sourceComponent: SenderText {
                            width: Math.max(0, root.inner_width - from_label.width - 8)
                            identities: root.identity_texts
                        }
                    }
                    Loader {
                        id: sender_picker_slot
                        objectName: "sender_picker_slot"
                        // A draft whose address is no longer offered
                        // selects none: even a single address is then a
                        // choice to make, not the sender to show.
                        active: root.identity_count >= 2
                                || (root.identity_count === 1 && Composer.selected_identity < 0)
                        x: from_label.width + 8
                        y: 1
                        width: Math.min(340, Math.max(0, parent.width - x))
                        sourceComponent: SenderPicker {
                            width: Math.min(340, root.inner_width - from_label.width - 8)
                            identities: root.identity_texts
                        }
                    }
                    // The free width after the picker.
                    Loader {
                        objectName: "sender_filler_slot"
                        active: sender_picker_slot.active
                        x: sender_picker_slot.x + sender_picker_slot.width + 8
                        width: Math.max(0, parent.width - x)
                        height: 38
                        sourceComponent: SenderRowFiller {}
                    }
                }

                // To (or Guests) row with the Cc and Bcc toggles.
                Item {
                    id: to_row
                    x: 16
                    width: root.inner_width
                    height: Math.max(40, to_field.implicitHeight)
                    z: 3
                    RecipientField {
                        id: to_field
                        objectName: "to_field"
                        field_index: 0
                        // The toggles' cell keeps its 4-px gap even when it
                        // holds no toggle (event and newsletter drafts, both
                        // copy rows shown).
                        width: Math.max(0, to_row.width - 4 - copy_toggles.width)
                        height: to_row.height
                        label: Composer.event_mode ? ComposerViewTexts.guests_row_label(Language.language)
                                                   : ComposerViewTexts.to_row_label(Language.language)
                        placeholder: ComposerViewTexts.recipient_placeholder(Language.language)
                        recipients: Composer.to_recipients
                        suggestions: Composer.to_suggestions
                    }
                    Row {
                        id: copy_toggles
                        objectName: "copy_toggles"
                        x: to_row.width - width
                        y: (to_row.height - 24) / 2
                        spacing: 2
                        // Each toggle exists only while its row can still be added.
                        Repeater {
                            model: !Composer.cc_visible && root.copy_rows_allowed ? 1 : 0
                            delegate: CompactTextButton {
                                objectName: "add_cc"
                                button_text: SharedTexts.cc_label(Language.language)
                                accessible_text: ComposerViewTexts.add_cc_label(Language.language)
                                onClicked: Composer.show_copy_field(1)
                            }
                        }
                        Repeater {
                            model: !Composer.bcc_visible && root.copy_rows_allowed ? 1 : 0
                            delegate: CompactTextButton {
                                objectName: "add_bcc"
                                button_text: SharedTexts.bcc_label(Language.language)
                                accessible_text: ComposerViewTexts.add_bcc_label(Language.language)
                                onClicked: Composer.show_copy_field(2)
                            }
                        }
                    }
                }

                // Information row.
                Loader {
                    objectName: "info_row_slot"
                    active: Composer.info_line_text !== ""
                    visible: active
                    x: 16
                    width: root.inner_width
                    height: active ? 30 : 0
                    sourceComponent: ComposerInfoRow {}
                }

                // Whether the reply leaves encrypted, under the recipients it
                // depends on; only while there is something to say.
                ReplySecurityNotices {
                    visible: implicitHeight > 0
                    x: 16
                    width: root.inner_width
                    height: visible ? implicitHeight : 0
                }

                // Cc and Bcc rows.
                Loader {
                    objectName: "cc_row_slot"
                    active: Composer.cc_visible && !Composer.newsletter_mode
                    visible: active
                    x: 16
                    z: 2
                    width: root.inner_width
                    height: active ? 40 : 0
                    sourceComponent: CopyRecipientRow { field_index: 1; width: root.inner_width }
                }
                Loader {
                    objectName: "bcc_row_slot"
                    active: Composer.bcc_visible && !Composer.newsletter_mode
                    visible: active
                    x: 16
                    z: 1
                    width: root.inner_width
                    height: active ? 40 : 0
                    sourceComponent: CopyRecipientRow { field_index: 2; width: root.inner_width }
                }

                // The newsletter panel, in place of the copy rows.
                Loader {
                    objectName: "newsletter_slot"
                    active: Composer.newsletter_mode
                    visible: active
                    x: 16
                    width: root.inner_width
                    height: item ? Math.max(0, item.height) : 0
                    sourceComponent: NewsletterPanelRow { width: root.inner_width }
                }

                // Subject row; an invitation takes its title from the event instead.
                Item {
                    x: 16
                    width: root.inner_width
                    height: Composer.event_mode ? 0 : 40
                    clip: true
                    Rectangle {
                        y: Composer.event_mode ? -1 : 39
                        width: parent.width
                        height: 1
                        color: Palette.colors.border_subtle
                    }
                    TextInput {
                        id: subject_input
                        objectName: "subject_input"
                        width: parent.width
                        height: 40
                        visible: !Composer.event_mode
                        clip: true
                        text: Composer.subject
                        activeFocusOnTab: true
                        verticalAlignment: TextInput.AlignVCenter
                        font.pointSize: 14 * 0.75
                        font.weight: Font.Medium
                        color: Palette.colors.text_primary
                        selectionColor: Palette.colors.accent_fixed
                        selectedTextColor: Palette.colors.on_accent
                        Accessible.role: Accessible.EditableText
                        Accessible.name: ComposerViewTexts.subject_label(Language.language)
                        Accessible.ignored: !visible
                        Keys.onPressed: function(event) { event.accepted = root.send_key(event) }
                        // The application's writes arrive through the binding
                        // and equal the subject; any other change is the user's
                        // (typing or an assistive technology setting the value).
                        onTextChanged: if (text !== Composer.subject) {
                            Composer.subject = text
                            Composer.draft_edited()
                        }
                    }
                    // Over the input, made only while the subject is empty;
                    // clicks go through to the input.
                    Loader {
                        active: Composer.subject === "" && !Composer.event_mode
                        width: parent.width
                        height: 40
                        sourceComponent: Text {
                            objectName: "subject_hint"
                            textFormat: Text.PlainText
                            text: ComposerViewTexts.subject_placeholder(Language.language)
                            verticalAlignment: Text.AlignVCenter
                            font.pointSize: 14 * 0.75
                            color: Palette.colors.text_muted
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
            }

            // The event form of an invitation, between the header and the body.
            Loader {
                id: event_slot
                objectName: "event_editor_slot"
                active: Composer.event_form_open
                visible: active
                x: 16
                y: header.y + header.height
                width: root.inner_width
                height: item ? item.implicitHeight : 0
                sourceComponent: EventEditorHost { width: root.inner_width }
            }

            // Body column: the editor takes every pixel the rows under it leave.
            ColumnLayout {
                id: body_column
                objectName: "composer_body_column"
                y: event_slot.y + event_slot.height + 8
                x: 16
                width: root.inner_width
                height: Math.max(90, content.height - body_column.y - 8)
                spacing: 8

                MessageBodyEditor {
                    id: body_editor
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 90
                    text: Composer.composer_body
                    label: Composer.event_mode ? SharedTexts.event_message_placeholder(Language.language)
                                               : SharedTexts.message_label(Language.language)
                    placeholder: Composer.event_mode ? SharedTexts.event_message_placeholder(Language.language)
                                                     : ComposerViewTexts.body_placeholder(Language.language)
                    onSend_key_pressed: Composer.send_clicked()
                    onEdited: function(text) {
                        Composer.composer_body = text
                        Composer.draft_edited()
                    }
                }
                Loader {
                    id: quick_reply_slot
                    objectName: "quick_reply_chip_slot"
                    active: Composer.quick_replies_visible && !Composer.inline_reply_mode && Composer.quick_replies
                            && Composer.quick_replies.count > 0
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30
                    sourceComponent: QuickReplyChipRow {}
                }
                Loader {
                    objectName: "signature_slot"
                    active: Composer.signature_text !== "" && Composer.signature_enabled && !Composer.event_mode
                    visible: active
                    Layout.fillWidth: true
                    // Fixed at its text's height: a short panel takes its
                    // room from the body, never from the signature.
                    Layout.minimumHeight: Layout.preferredHeight
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    Layout.maximumHeight: Layout.preferredHeight
                    sourceComponent: SignatureBlock {}
                }
                Loader {
                    objectName: "add_signature_slot"
                    active: Composer.signature_text !== "" && !Composer.signature_enabled && !Composer.event_mode
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: active ? 26 : 0
                    sourceComponent: AddSignatureLink {}
                }
                Loader {
                    id: original_message_slot
                    objectName: "original_message_slot"
                    active: Composer.forwarded_message_name !== ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30
                    sourceComponent: OriginalMessageChip {}
                }
                Loader {
                    objectName: "forward_note_slot"
                    active: Composer.forward_note_text !== ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: Text {
                        objectName: "forward_note"
                        textFormat: Text.PlainText
                        width: root.inner_width
                        text: Composer.forward_note_text
                        wrapMode: Text.Wrap
                        font.pointSize: 12 * 0.75
                        color: Palette.colors.text_muted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Loader {
                    objectName: "attachment_strip_slot"
                    active: Composer.attachments.count > 0
                    visible: active
                    Layout.preferredHeight: 34
                    Layout.preferredWidth: item ? item.width : 0
                    sourceComponent: ComposerAttachmentStrip { max_width: root.inner_width }
                }
                Loader {
                    objectName: "reply_redirect_slot"
                    active: Composer.reply_redirect_text !== ""
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: BorderedLabel {
                        objectName: "reply_redirect_notice"
                        width: root.inner_width
                        background: Palette.colors.warning_notice_background
                        border_color: Palette.colors.warning_notice_border
                        text_color: Palette.colors.warning_notice_text
                        text: Composer.reply_redirect_text
                    }
                }
                Loader {
                    objectName: "warning_notice_slot"
                    active: root.shown(Composer.composer_warning_notice)
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: ComposerNoticeLine {
                        objectName: "warning_notice_line"
                        width: root.inner_width
                        notice: Composer.composer_warning_notice
                    }
                }
                Loader {
                    objectName: "error_notice_slot"
                    active: root.shown(Composer.composer_notice)
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: ComposerNoticeLine {
                        objectName: "error_notice_line"
                        width: root.inner_width
                        notice: Composer.composer_notice
                        error: true
                    }
                }
                Loader {
                    objectName: "attachments_notice_slot"
                    active: root.shown(Composer.attachments_notice)
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: Text {
                        textFormat: Text.PlainText
                        width: root.inner_width
                        text: root.notice_text(Composer.attachments_notice)
                        wrapMode: Text.Wrap
                        font.pointSize: 12 * 0.75
                        color: Palette.colors.text_secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                Loader {
                    objectName: "status_line_slot"
                    active: root.shown(Composer.editor_notice)
                    visible: active
                    Layout.fillWidth: true
                    Layout.preferredHeight: item ? item.implicitHeight : 0
                    sourceComponent: ComposerStatusLine { width: root.inner_width }
                }
            }

            // Action bar, drawn above the rows so that hint bubbles cover them.
            Rectangle {
                id: action_bar
                objectName: "composer_action_bar"
                width: root.width
                height: 44
                z: 10
                color: Palette.colors.subtle_background
                Rectangle {
                    y: 43
                    width: parent.width
                    height: 1
                    color: Palette.colors.border_subtle
                }
                Row {
                    id: action_row
                    x: 12
                    height: 44
                    spacing: root.fill_host ? 2 : 8
                    SendButton { objectName: "send_button" }
                    ComposerOptionButton {
                        objectName: "attach_button"
                        icon: "paperclip"
                        text: root.attach_button_label
                        accessible_text: SharedTexts.attach_file_label(Language.language)
                        onClicked: Composer.attach_files_clicked()
                    }
                    ComposerOptionButton {
                        id: encrypted_file_button
                        objectName: "encrypted_file_button"
                        icon: "file_lock"
                        text: root.encrypted_button_label
                        accessible_text: SharedTexts.encrypted_file_label(Language.language)
                        hint: root.encrypted_button_hint
                        onClicked: Transfer.encrypted_file_clicked()
                    }
                    // Made afresh, with no hover remembered, each time it is offered.
                    Repeater {
                        model: Composer.event_allowed && !Composer.newsletter_mode ? 1 : 0
                        delegate: EventOptionButton {}
                    }
                    ComposerOptionButton {
                        id: read_receipt_button
                        objectName: "read_receipt_button"
                        icon: "mail_check"
                        text: root.read_receipt_button_label
                        accessible_text: SharedTexts.read_receipt_label(Language.language)
                        hint: root.read_receipt_button_hint
                        active: Composer.request_read_receipt
                        accent_label: Composer.request_read_receipt
                        onClicked: {
                            Composer.request_read_receipt = !Composer.request_read_receipt
                            Composer.draft_edited()
                        }
                    }
                    Repeater {
                        model: Composer.identity_option ? 1 : 0
                        delegate: DeliveryNoticeButton {}
                    }
                }
                SquareIconButton {
                    objectName: "discard_button"
                    x: root.width - 12 - 32
                    y: 6
                    size: 32
                    icon: "trash"
                    icon_color: Palette.colors.text_secondary
                    accessible_label: ComposerViewTexts.discard_message_label(Language.language)
                    onClicked: Composer.close_requested()
                }
            }
        }
    }

    // Ctrl+Return sends from anywhere in the panel, also from the inputs
    // that would take Return for themselves; true when the key was taken.
    function send_key(event) {
        if ((event.modifiers & Qt.ControlModifier) === 0) return false
        if (event.text !== "\n" && event.text !== "\r" && event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
            return false
        Composer.send_clicked()
        return true
    }

    // A notice is shown while its record says so, whatever words it holds.
    function shown(notice) { return notice.visible === true }

    function notice_text(notice) {
        return SharedTexts.send_status_text(notice.kind, notice.text, notice.detail, notice.count, Language.language)
    }

    // Resize grips on the left edge, the top edge and the top-left corner.
    Repeater {
        model: root.minimised || root.maximised ? [] : [
            { name: "left", x: 0, y: 12, w: 5, h: -12, horizontal: true, vertical: false },
            { name: "top", x: 12, y: 0, w: -142, h: 5, horizontal: false, vertical: true },
            { name: "corner", x: 0, y: 0, w: 14, h: 14, horizontal: true, vertical: true }
        ]
        delegate: ResizeHandle {
            required property var modelData
            objectName: "resize_" + modelData.name
            x: modelData.x
            y: modelData.y
            width: modelData.w > 0 ? modelData.w : root.width + modelData.w
            height: modelData.h > 0 ? modelData.h : root.height + modelData.h
            horizontal: modelData.horizontal
            vertical: modelData.vertical
            start_width: root.panel_width
            start_height: root.panel_height
            max_width: root.available_width
            least_width: Math.max(420, root.minimum_width)
            max_height: root.available_height
        }
    }

    // Files dragged over the panel: a cover under the title bar with the drop card.
    Loader {
        objectName: "drop_overlay_slot"
        active: Composer.drop_highlight && !root.minimised
        y: 40
        width: root.width
        height: Math.max(0, root.height - 40)
        sourceComponent: DropOverlay {}
    }
}
