// The card in which a reply is written under the open message: the
// recipients line with the reply-all chip, the note, the editor, the quick
// replies while nothing is typed, the composer's notice, and the bottom bar
// (send, open in the composer window, delete the draft, the draft status).
// Everything it shows is read from the Composer global; everything the user
// does leaves as a Composer callback.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets
import Kelvaran.Composer

Item {
    id: root
    objectName: "inline_reply_box"
    readonly property int lang: Language.language
    readonly property real inner_width: width - 24
    readonly property bool send_enabled: Composer.inline_reply_text !== "" && !Composer.send_in_progress
                                         && Composer.can_send
    readonly property string send_accessible_label: SharedTexts.reply_send_label(lang) + " ("
                                                    + SharedTexts.send_shortcut_hint(lang) + ")"
    readonly property bool quick_replies_shown: Composer.quick_replies_visible && Composer.quick_replies
                                                && Composer.quick_replies.count > 0

    implicitHeight: column.implicitHeight + 24

    // The recipients one by one, each name with its address (the address
    // alone without a name): what the line of names reads out besides.
    property int recipients_revision: 0
    Connections {
        target: Composer.inline_recipient_addresses
        function onModelReset() { ++root.recipients_revision }
    }
    Connections {
        target: Composer.inline_recipient_names
        function onModelReset() { ++root.recipients_revision }
    }
    readonly property string recipients_description: {
        void recipients_revision
        const addresses = Composer.inline_recipient_addresses
        const names = Composer.inline_recipient_names
        const count = addresses ? addresses.count : 0
        const parts = []
        for (let i = 0; i < count; ++i) {
            const address = addresses.get(i).text
            const name = names && i < names.count ? names.get(i).text : ""
            parts.push(name !== "" ? name + " <" + address + ">" : address)
        }
        return parts.join(", ")
    }

    function focus_editor(position) { editor.focus_message_body_editor(position) }

    // Requests made while the box exists; InlineReply is this editor.
    Connections {
        target: Composer
        function onFocus_request_serialChanged() {
            if (Composer.focus_target === FocusTarget.InlineReply) root.focus_editor(Composer.focus_target_index)
        }
    }

    Rectangle {
        width: root.width
        height: root.height
        radius: 16
        border.width: 1
        border.color: Palette.colors.border_strong
        color: Palette.colors.surface
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: root.inner_width
        spacing: 8

        // Recipients and the reply-all chip.
        RowLayout {
            objectName: "inline_reply_header"
            Layout.fillWidth: true
            Layout.preferredHeight: 28
            spacing: 8
            Text {
                objectName: "inline_reply_to_label"
                textFormat: Text.PlainText
                Layout.preferredHeight: 28
                text: SharedTexts.to_label(root.lang)
                font.pointSize: 12.5 * 0.75
                color: Palette.colors.text_secondary
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "inline_reply_recipients"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.preferredHeight: 28
                Layout.minimumWidth: 0
                text: Composer.inline_recipients_text
                font.pointSize: 12.5 * 0.75
                color: Palette.colors.text_primary
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.description: root.recipients_description
            }
            // Recipients edited before are kept: no switch throws them away.
            Loader {
                active: Composer.reply_all_offered && !Composer.recipients_edited
                visible: active
                Layout.preferredWidth: item ? item.width : 0
                Layout.minimumWidth: Layout.preferredWidth
                Layout.maximumWidth: Layout.preferredWidth
                Layout.preferredHeight: 28
                sourceComponent: ReplyAllToggle {}
            }
        }

        // Where the reply goes when that is not whom it answers.
        Loader {
            active: Composer.reply_redirect_text !== ""
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Text {
                objectName: "inline_reply_redirect"
                textFormat: Text.PlainText
                width: root.inner_width
                text: Composer.reply_redirect_text
                wrapMode: Text.Wrap
                font.pointSize: 12.5 * 0.75
                color: Palette.colors.warning_notice_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        // How the reply will be protected.
        ReplySecurityNotices {
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
        }

        Loader {
            active: Composer.inline_reply_note !== ""
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: InlineReplyNote { width: root.inner_width }
        }

        // The editor; Ctrl+Return sends, Escape leaves the reply.
        FocusScope {
            id: editor_block
            objectName: "inline_reply_editor_block"
            Layout.fillWidth: true
            Layout.preferredHeight: 120
            activeFocusOnTab: true
            Keys.onPressed: function(event) {
                if (event.key === Qt.Key_Escape) {
                    event.accepted = true
                    Composer.escape_pressed()
                } else if ((event.modifiers & Qt.ControlModifier) !== 0 && event.key === Qt.Key_S) {
                    event.accepted = true
                    Composer.save_draft_requested()
                }
            }
            Rectangle {
                objectName: "inline_reply_editor_frame"
                width: parent.width
                height: 120
                radius: 8
                border.width: 1
                border.color: editor_block.activeFocus ? Palette.colors.accent_fixed : Palette.colors.border_subtle
                color: Palette.colors.surface
            }
            MessageBodyEditor {
                id: editor
                objectName: "inline_reply_editor"
                x: 12
                y: 8
                width: root.width - 48
                height: 104
                focus: true
                text: Composer.inline_reply_text
                label: SharedTexts.message_label(root.lang)
                placeholder: ReplyTexts.reply_placeholder(root.lang).split("%1").join(Composer.reply_to_name)
                onEdited: function(text) { Composer.inline_reply_edited(text) }
                onSend_key_pressed: Composer.send_clicked()
            }
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.LeftButton
                propagateComposedEvents: true
                onPressed: function(mouse) {
                    editor.focus_message_body_editor(Number.MAX_SAFE_INTEGER)  // past the end: the end
                    mouse.accepted = false
                }
            }
        }

        Loader {
            active: root.quick_replies_shown
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            sourceComponent: QuickReplyRow { width: root.inner_width }
        }

        Loader {
            active: Composer.composer_notice.kind !== ComposerNoticeKind.None
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: InlineReplyNotice { width: root.inner_width }
        }

        // Send, open in the composer window, delete, and the draft status.
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            spacing: 8
            Item {
                id: send_group
                objectName: "inline_send_group"
                Layout.preferredWidth: send_label.implicitWidth + 50
                Layout.preferredHeight: 36
                opacity: root.send_enabled ? 1.0 : 0.5
                Rectangle {
                    objectName: "inline_send_button"
                    width: parent.width
                    height: 36
                    radius: 8
                    color: send_touch.containsMouse && root.send_enabled ? Palette.colors.accent_hover
                                                                         : Palette.colors.accent_fixed
                    Accessible.role: Accessible.Button
                    Accessible.name: root.send_accessible_label
                    Icon {
                        objectName: "inline_send_icon"
                        x: 14
                        y: 11
                        size: 14
                        source: Composer.send_in_progress ? "spinner" : "paper_plane"
                        tint: Palette.colors.on_accent
                        Accessible.ignored: true
                    }
                    Text {
                        id: send_label
                        textFormat: Text.PlainText
                        x: 36
                        height: 36
                        text: SharedTexts.reply_send_label(root.lang)
                        font.pointSize: 14 * 0.75
                        font.weight: Font.Bold
                        color: Palette.colors.on_accent
                        verticalAlignment: Text.AlignVCenter
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    MouseArea {
                        id: send_touch
                        objectName: "inline_send_touch"
                        anchors.fill: parent
                        enabled: root.send_enabled
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: Composer.send_clicked()
                    }
                    Loader {
                        active: send_touch.containsMouse
                        sourceComponent: SendShortcutTooltip { button_width: send_group.width }
                    }
                }
            }
            SquareIconButton {
                objectName: "inline_open_full_editor"
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                size: 36
                icon: "maximize"
                icon_color: Palette.colors.text_secondary
                accessible_label: ReplyTexts.open_full_editor_label(root.lang)
                onClicked: Composer.open_full_editor()
            }
            SquareIconButton {
                objectName: "inline_delete_draft"
                Layout.preferredWidth: 36
                Layout.preferredHeight: 36
                size: 36
                icon: "trash"
                icon_color: Palette.colors.text_secondary
                accessible_label: SharedTexts.delete_draft_label(root.lang)
                onClicked: Composer.delete_draft_requested()
            }
            Text {
                objectName: "inline_draft_status"
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Layout.preferredHeight: 36
                text: Composer.editor_notice.kind === ComposerNoticeKind.None ? ""
                      : SharedTexts.send_status_text(Composer.editor_notice.kind, Composer.editor_notice.text,
                                                     Composer.editor_notice.detail, Composer.editor_notice.count,
                                                     root.lang)
                font.pointSize: 12 * 0.75
                color: Palette.colors.text_secondary
                horizontalAlignment: Text.AlignRight
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
