// The label filter page: "All labels", then each label, the filter in force
// checked. A click asks to close the popup, then hands the choice to the
// list (-1 for all labels); the list writes label_filter_index back from
// the filter in force.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    signal dismiss()
    width: 252

    CheckMenuItem {
        id: all_labels_item
        objectName: "label_filter_all"
        width: root.width
        label: SharedTexts.all_labels_label(Language.language)
        check_state: MailList.label_filter_index < 0 ? 2 : 0
        onActivated: {
            root.dismiss()
            MailList.choose_label_filter(-1)
        }
    }
    Repeater {
        model: MailList.labels
        delegate: CheckMenuItem {
            id: label_filter_row
            required property int index
            required property var model
            objectName: "label_filter_entry_" + index
            width: root.width
            label: model.row.name
            show_dot: true
            dot_color: model.row.color
            check_state: MailList.label_filter_index === index ? 2 : 0
            onActivated: {
                root.dismiss()
                MailList.choose_label_filter(index)
            }
        }
    }
}
