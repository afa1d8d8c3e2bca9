// One inbox group in the "Inboxes" box: its initial, name and unread count;
// the accessible summary adds the number of addresses.
import Kelvaran.Globals
import QtQuick

NavigationRow {
    id: root
    property var group: null
    property alias item: root.group
    readonly property int lang: Language.language

    initials: group ? group.initial : ""
    name: group ? group.name : ""
    unread: group ? group.count : 0
    square_radius: 6
    square_color: selected ? Palette.colors.navigation_initials_selected : Palette.colors.navigation_initials
    initials_color: Palette.colors.navigation_text
    initials_size: 11
    bold_name: unread >= 1 || selected
    summary: !group ? ""
        : group.name + SidebarTexts.summary_separator(lang) + SharedTexts.address_count_text(group.address_count, lang)
          + (group.count > 0
             ? ", " + group.count + (group.count === 1 ? SidebarTexts.unread_one_suffix(lang)
                                                       : SidebarTexts.unread_many_suffix(lang))
             : "")
}
