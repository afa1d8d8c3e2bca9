// The chips under the list header: every message, the unread ones, and the
// expired offers while there are some (never during a search).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property int filter_segment: 0
    property bool search_active: false
    property int expired_count: 0
    // A chip chosen by the user; `filter_segment` follows once the list
    // has taken it.
    signal chosen(int segment)

    readonly property var options: {
        const lang = Language.language
        const base = [SharedTexts.all_filter_label(lang), SharedTexts.unread_filter_label(lang)]
        if (expired_count <= 0 || search_active) return base
        return base.concat([SharedTexts.expired_filter_prefix(lang) + expired_count + ")"])
    }

    implicitHeight: 38

    SegmentedTabs {
        id: tabs
        objectName: "list_filter_chips"
        x: 12
        options: root.options
        onSelected_indexChanged: if (selected_index !== root.filter_segment) root.chosen(selected_index)
    }
    // A click sets the chips' index itself; the list's choice (also when a
    // handler sets it back) wins again at every change.
    Binding {
        target: tabs
        property: "selected_index"
        value: root.filter_segment
    }
}
