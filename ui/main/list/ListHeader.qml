// The list header: what the list shows (the folder, the combined inbox or
// the search) and a count (unread messages, or conversations found).
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    property string search_query: ""
    // The inbox category the list is narrowed to, "" for none.
    property string category: ""
    property string folder_kind: ""
    property string folder_name: ""
    property int list_count: 0
    property bool list_count_partial: false

    readonly property real lang: Language.language
    readonly property bool english: Math.abs(lang - 1) < 1e-6
    readonly property bool german: Math.abs(lang - 2) < 1e-6
    readonly property string title_text: {
        if (search_query !== "") {
            if (english) return "Search: \"" + search_query + "\""
            if (german) return "Suche: \u201E" + search_query + "\u201C"
            return "Recherche : \u00AB " + search_query + " \u00BB"
        }
        // A category names the list, also over all addresses.
        if (category !== "") return SharedTexts.smart_category_label(category, lang)
        // The combined inbox of a group is named after the group.
        if (folder_kind === "" && folder_name === "")
            return MailList.group_view && InboxGroups.current_group_id !== "" ? InboxGroups.current_group_name
                                                                              : SharedTexts.all_inboxes_label(lang)
        return SharedTexts.folder_display_name(folder_kind, folder_name, lang)
    }
    readonly property string count_text: {
        const n = list_count
        if (search_query !== "") {
            // Search results are grouped by conversation, one row each: the
            // header counts the rows, as each row counts its messages found.
            if (english) return n + (n === 1 ? " conversation" : " conversations")
            if (german) return n + (n === 1 ? " Unterhaltung" : " Unterhaltungen")
            return n + (n <= 1 ? " conversation" : " conversations")
        }
        if (n < 1) return ""
        const prefix = list_count_partial ? "\u2265 " : ""
        if (english) return prefix + n + " unread"
        if (german) return prefix + n + " ungelesen"
        return prefix + n + (n === 1 ? " non lu" : " non lus")
    }

    implicitHeight: 36

    Text {
        objectName: "list_title"
        textFormat: Text.PlainText
        x: 16
        width: Math.max(0, root.width - 32 - count.implicitWidth - 8)
        height: root.height
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        text: root.title_text
        font.pointSize: 17 * 0.75
        font.weight: Font.Bold
        color: Palette.colors.text_primary
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }
    Text {
        id: count
        objectName: "list_count_text"
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.rightMargin: 16
        height: root.height
        verticalAlignment: Text.AlignVCenter
        text: root.count_text
        font.pointSize: 12.5 * 0.75
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Accessible.ignored: text === ""
    }
}
