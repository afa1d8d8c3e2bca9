// The band shown instead of the search row and header while rows are
// checked: how many are checked, leaving the selection, and the actions on
// every checked message (select all, archive, trash, read or unread, move,
// spam, label, and mute or unmute while a checked message has a
// conversation).
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    property int total: 0
    // A page of the list menu to open under a button: 2 labels, 3 move.
    signal menu_wanted(int kind, real x, real y)
    function open_menu(kind, button) {
        MailList.prepare_list_menu()
        const p = button.mapToItem(null, 0, 0)
        root.menu_wanted(kind, p.x, p.y + 32)
    }

    readonly property int checked: MailList.selection_count
    readonly property real lang: Language.language
    readonly property bool english: Math.abs(lang - 1) < 1e-6
    readonly property bool german: Math.abs(lang - 2) < 1e-6
    readonly property string count_text: {
        if (english) return checked + " selected"
        if (german) return checked + " ausgewählt"
        return checked + (checked <= 1 ? " sélectionné" : " sélectionnés")
    }
    readonly property string description: {
        if (english) return checked + (checked === 1 ? " email selected" : " emails selected") + " of " + total
        if (german) return checked + (checked === 1 ? " E-Mail ausgewählt" : " E-Mails ausgewählt") + " von " + total
        return checked + (checked <= 1 ? " mail sélectionné" : " mails sélectionnés") + " sur " + total
    }

    implicitHeight: 84
    Accessible.role: Accessible.Grouping
    Accessible.name: SharedTexts.selection_actions_label(Language.language)
    Accessible.description: description

    Row {
        x: 8
        y: 6
        width: root.width - 16
        height: 34
        spacing: 4
        SquareIconButton {
            objectName: "selection_leave"
            size: 34
            icon: "close"
            accessible_label: SharedTexts.leave_selection_label(Language.language)
            onClicked: MailList.leave_selection()
        }
        Text {
            objectName: "selection_count_text"
            textFormat: Text.PlainText
            width: Math.max(0, parent.width - 34 - 4)
            height: 34
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
            text: root.count_text
            font.pixelSize: 15
            font.weight: Font.Bold
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Row {
        objectName: "selection_actions"
        x: 8
        y: 42
        width: root.width - 16
        height: 34
        spacing: 2
        SquareIconButton {
            objectName: "selection_select_all"
            size: 32
            icon: "list_checks"
            accessible_label: SharedTexts.select_all_label(Language.language)
            onClicked: MailList.check_all_rows()
        }
        SquareIconButton {
            objectName: "selection_archive"
            size: 32
            icon: "archive"
            accessible_label: SharedTexts.list_archive_label(Language.language)
            onClicked: MailList.menu_action("archive")
        }
        SquareIconButton {
            objectName: "selection_trash"
            size: 32
            icon: "trash"
            accessible_label: SharedTexts.delete_label(Language.language)
            onClicked: MailList.menu_action("trash")
        }
        SquareIconButton {
            objectName: "selection_seen"
            size: 32
            icon: MailList.selection_flag_a ? "mail" : "mail_open"
            accessible_label: MailList.selection_flag_a ? SharedTexts.mark_unread_label(Language.language)
                                                        : SharedTexts.mark_read_label(Language.language)
            onClicked: MailList.menu_action("seen")
        }
        SquareIconButton {
            id: move_button
            objectName: "selection_move"
            size: 32
            icon: "folder_input"
            accessible_label: SharedTexts.move_to_label(Language.language)
            onClicked: root.open_menu(3, move_button)
        }
        SquareIconButton {
            objectName: "selection_spam"
            size: 32
            icon: "shield_alert"
            accessible_label: SharedTexts.report_spam_label(Language.language)
            onClicked: MailList.menu_action("spam")
        }
        SquareIconButton {
            id: label_button
            objectName: "selection_label"
            size: 32
            icon: "tag"
            accessible_label: SharedTexts.label_button_label(Language.language)
            onClicked: root.open_menu(2, label_button)
        }
        Loader {
            active: MailList.selection_flag_b
            width: active ? 32 : 0
            height: 32
            sourceComponent: SquareIconButton {
                objectName: "selection_mute"
                size: 32
                icon: MailList.selection_flag_c ? "bell" : "bell_off"
                accessible_label: MailList.selection_flag_c ? SharedTexts.unmute_label(Language.language)
                                                            : SharedTexts.mute_label(Language.language)
                onClicked: MailList.menu_action("mute")
            }
        }
    }
}
