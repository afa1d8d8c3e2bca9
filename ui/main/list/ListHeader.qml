// The list header: what the list shows (the folder, the combined inbox or
// the search) and a count (unread messages, or conversations found).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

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

    // One row 36 high: the title at its natural width (shrinking, elided,
    // when the pane is too narrow), the count 8 px after it, and a spacer
    // taking what is left, so that both texts stay packed at the left.
    implicitHeight: 36
    implicitWidth: 16 + Math.ceil(title.implicitWidth) + 8 + Math.ceil(count.implicitWidth) + 8 + 12
    Layout.minimumWidth: 16 + 8 + Math.ceil(count.implicitWidth) + 8 + 12
    Layout.minimumHeight: 36
    Layout.maximumHeight: 36

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        spacing: 8
        Text {
            id: title
            objectName: "list_title"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            // Whole pixels: the layout rounds widths, and a title cut
            // below its natural width would be elided.
            Layout.preferredWidth: Math.ceil(implicitWidth)
            Layout.maximumWidth: Math.ceil(implicitWidth)
            Layout.preferredHeight: 36
            verticalAlignment: Text.AlignVCenter
            horizontalAlignment: Text.AlignLeft
            elide: Text.ElideRight
            text: root.title_text
            font.pixelSize: 19
            font.weight: 800
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        // The count's box starts 2 px below the row's top.
        Item {
            Layout.preferredWidth: Math.ceil(count.implicitWidth)
            Layout.minimumWidth: Math.ceil(count.implicitWidth)
            Layout.maximumWidth: Math.ceil(count.implicitWidth)
            Layout.preferredHeight: 36
            Text {
                id: count
                objectName: "list_count_text"
                textFormat: Text.PlainText
                y: 2
                width: Math.ceil(implicitWidth)
                height: 36
                verticalAlignment: Text.AlignVCenter
                text: root.count_text
                font.pixelSize: 13
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: text === ""
            }
        }
        Item {
            objectName: "list_header_spacer"
            Layout.fillWidth: true
            Layout.minimumWidth: 0
            Layout.preferredWidth: 0
            Layout.preferredHeight: 36
        }
    }
}
