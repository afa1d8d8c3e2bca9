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
    // The label chip was pressed; (x, y) is its top-left corner in the window.
    signal label_chip_clicked(real x, real y)

    readonly property int label_count: MailList.labels ? MailList.labels.count : 0
    readonly property string label_chip_text: {
        const i = MailList.label_filter_index
        if (i < 0) return SharedTexts.labels_label(Language.language)
        if (!MailList.labels || i >= label_count) return ""
        const row = MailList.labels.get(i)
        return row ? row.name : ""
    }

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
    // The label chip exists while the user has labels.
    Loader {
        active: root.label_count > 0
        x: 12 + tabs.width + 4
        sourceComponent: ChipButton {
            id: label_chip
            objectName: "label_filter_chip"
            text: root.label_chip_text
            description: SharedTexts.filter_by_label_label(Language.language)
            icon: "tag"
            selected: MailList.label_filter_index >= 0
            onClicked: {
                const p = label_chip.mapToItem(null, 0, 0)
                root.label_chip_clicked(p.x, p.y)
            }
        }
    }
    // A click sets the chips' index itself; the list's choice (also when a
    // handler sets it back) wins again at every change.
    Binding {
        target: tabs
        property: "selected_index"
        value: root.filter_segment
    }
}
