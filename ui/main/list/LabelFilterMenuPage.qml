// The label filter page of the list menu: "All labels", then each label
// with its colour, the filter in force checked. A choice closes the menu
// first, then sets the list's filter.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    // Asks the host to close the menu.
    signal close()
    width: 252
    CheckMenuItem {
        objectName: "label_filter_all"
        height: 34
        width: 252
        label: SharedTexts.all_labels_label(Language.language)
        check_state: MailList.label_filter_index < 0 ? 2 : 0
        onActivated: {
            root.close()
            MailList.choose_label_filter(-1)
        }
    }
    Repeater {
        model: MailList.labels
        delegate: CheckMenuItem {
            required property int index
            required property var model
            objectName: "label_filter_entry_" + index
            width: 252
            label: model.row.name
            show_dot: true
            dot_color: model.row.color
            check_state: MailList.label_filter_index === index ? 2 : 0
            onActivated: {
                root.close()
                MailList.choose_label_filter(index)
            }
        }
    }
}
