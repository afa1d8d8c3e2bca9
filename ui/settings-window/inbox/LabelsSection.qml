// The user's labels: one row per label, the editor of at most one of them
// open under its row, and the new-label button or form under the list. The
// section keeps which editor, which delete question and which draft name
// are open; the labels themselves come from `SettingsState.labels`.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    property bool creating: false
    property string new_label_name: ""
    property string editing_label_id: ""
    property string delete_label_id: ""
    // The same state under the names the label components also go by.
    property alias adding_label: root.creating
    property alias expanded_label_id: root.editing_label_id
    property alias pending_delete_label_id: root.delete_label_id
    readonly property int label_count: SettingsState.labels ? SettingsState.labels.count : 0

    // The narrowest width its rows and the new-label button can take: an
    // open editor asks for its swatches and padding.
    readonly property real minimum_width: {
        let widest = 40
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row) widest = Math.max(widest, row.minimum_width)
        }
        return widest
    }

    objectName: "labels_section"
    spacing: 8

    Loader {
        objectName: "labels_empty"
        active: root.label_count === 0 && !root.creating
        visible: active
        width: root.width
        sourceComponent: Text {
            width: root.width
            text: SettingsStrings.no_labels(Language.language)
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 13.5, 400)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Repeater {
        id: rows
        model: SettingsState.labels
        delegate: LabelRow {
            section: root
            width: root.width
        }
    }
    Item {
        width: root.width
        height: root.creating ? form_loader.height : 32
        Loader {
            objectName: "new_label_button_slot"
            active: !root.creating
            sourceComponent: SettingsButton {
                objectName: "new_label_button"
                width: Math.max(40, implicitWidth)
                text: SettingsStrings.new_label(Language.language)
                icon: "plus"
                onClicked: root.creating = true
            }
        }
        Loader {
            id: form_loader
            objectName: "new_label_form_slot"
            active: root.creating
            width: root.width
            sourceComponent: NewLabelForm {
                section: root
                width: root.width
            }
        }
    }
}
