// The labels page of the row popup: one check row per label, its box full,
// partly full or empty as the targeted messages carry the label. A click
// adds or removes the label and the page stays open for the next one.
// Without any label a note says so, 8 px under the top.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: root
    readonly property int count: MailList.menu_labels ? MailList.menu_labels.count : 0
    width: 252
    height: rows.height

    Column {
        id: rows
        width: root.width
        Repeater {
            model: MailList.menu_labels
            delegate: CheckMenuItem {
                id: label_pane_row
                required property int index
                required property var model
                objectName: "menu_label_entry_" + index
                width: rows.width
                label: model.row.name
                show_dot: true
                dot_color: model.row.color
                check_state: model.row.state
                onActivated: MailList.menu_toggle_label(index)
            }
        }
    }
    Loader {
        objectName: "no_labels_note"
        active: root.count === 0
        visible: active
        x: 14
        y: 8
        sourceComponent: Text {
            objectName: "menu_no_labels"
            textFormat: Text.PlainText
            text: SharedTexts.no_labels_text(Language.language)
            font.pointSize: 12.5 * 0.75
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
