// Page 0 of the reader's More menu: the actions the open message allows,
// each present only while the reader says so, and "Print" at the bottom.
// "Edit as draft" (a message the user sent) opens the composer on a copy.
// A row closes the menu, then hands its id to `reader_menu_action`; "Move
// to…" turns to the folder page instead.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: root
    objectName: "reader_more_menu"
    property bool has_first_group: false
    readonly property int lang: K.Language.language
    signal close_menu()
    signal page_wanted(int page)
    width: 288

    function act(id) {
        root.close_menu()
        K.Reader.reader_menu_action(id)
    }

    component ReportSpamRow: MenuItem {
        objectName: "more_spam"
        width: 288
        icon: "shield_alert"
        text: K.ActionTexts.report_spam_label(root.lang)
        onClicked: root.act("spam")
    }
    component NotSpamRow: MenuItem {
        objectName: "more_not_spam"
        width: 288
        // The shield of "Report as spam", ticked.
        icon: "shield_tick"
        text: K.ActionTexts.not_spam_label(root.lang)
        onClicked: root.act("not-spam")
    }
    component MoveToRow: MenuItem {
        objectName: "more_move"
        width: 288
        icon: "folder_input"
        text: K.SharedTexts.reader_move_to_label(root.lang)
        hint: "\u203A"
        onClicked: root.page_wanted(1)
    }
    component LabelSimilarRow: MenuItem {
        objectName: "more_similar"
        width: 288
        icon: "sparkles"
        text: K.ActionTexts.label_similar_label(root.lang)
        onClicked: root.act("similar")
    }
    component MuteRow: MenuItem {
        objectName: "more_mute"
        width: 288
        icon: K.Reader.conversation_muted ? "bell" : "bell_off"
        text: K.Reader.conversation_muted ? K.ActionTexts.unmute_label(root.lang) : K.ActionTexts.mute_label(root.lang)
        onClicked: root.act("mute")
    }
    component ReplyToListRow: MenuItem {
        objectName: "more_reply_list"
        width: 288
        icon: "users"
        text: K.ActionTexts.reply_list_row_label(K.Reader.reply_list_label, root.lang)
        hint: "L"
        onClicked: root.act("reply-list")
    }
    component EditAsDraftRow: MenuItem {
        objectName: "more_edit_draft"
        width: 288
        icon: "pen_line"
        text: K.ActionTexts.edit_as_draft_label(root.lang)
        onClicked: {
            root.close_menu()
            K.Composer.edit_as_draft_clicked()
        }
    }
    component BlockSenderRow: MenuItem {
        objectName: "more_block"
        width: 288
        icon: "ban"
        text: K.ActionTexts.block_sender_text(root.lang)
        onClicked: root.act("block")
    }

    Loader {
        active: K.Reader.menu_offers_spam
        visible: active
        sourceComponent: ReportSpamRow {}
    }
    Loader {
        active: K.Reader.menu_offers_not_spam
        visible: active
        sourceComponent: NotSpamRow {}
    }
    Loader {
        active: K.Reader.menu_offers_move
        visible: active
        sourceComponent: MoveToRow {}
    }
    Loader {
        active: K.Reader.menu_offers_similar
        visible: active
        sourceComponent: LabelSimilarRow {}
    }
    Loader {
        active: root.has_first_group
        visible: active
        sourceComponent: MenuDivider { width: 288 }
    }
    Loader {
        active: K.Reader.menu_offers_mute
        visible: active
        sourceComponent: MuteRow {}
    }
    Loader {
        active: K.Reader.menu_offers_mute
        visible: active
        sourceComponent: MenuDivider { width: 288 }
    }
    Loader {
        active: K.Reader.reply_list_label !== ""
        visible: active
        sourceComponent: ReplyToListRow {}
    }
    Loader {
        active: K.Reader.menu_offers_edit_draft
        visible: active
        sourceComponent: EditAsDraftRow {}
    }
    Loader {
        active: K.Reader.menu_offers_block
        visible: active
        sourceComponent: BlockSenderRow {}
    }
    MenuItem {
        objectName: "more_print"
        width: 288
        icon: "printer"
        text: K.ActionTexts.print_label(root.lang)
        onClicked: root.act("print")
    }
}
