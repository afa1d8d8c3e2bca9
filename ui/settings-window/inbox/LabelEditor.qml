// The editor of one label, under its row: the name field (every edit
// renames), the delete button with its inline question, the eight colour
// swatches and Done. Each change goes to the application at once. It holds
// the keyboard while it is open; Escape withdraws the delete question when
// it is asked, and otherwise closes the editor as Done does.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

ModalScope {
    id: root
    property Item section: null
    property string label_id: ""
    property string label_name: ""
    property string color_hex: ""
    // The stored colour texts of the eight swatches, in the palette's order.
    readonly property var palette_colors: [0, 1, 2, 3, 4, 5, 6, 7].map(
        (i) => String(Palette.colors["label_swatch_" + i]))
    readonly property bool confirming: section !== null && section.delete_label_id === label_id

    // What the panel asks of its row's width: its widest cell and the 24 px
    // of padding. The eight swatches need 298 px and Done at least 40, so
    // the panel is never narrower than 322 px.
    readonly property real minimum_width: 24 + Math.max(swatches.implicitWidth, 40, 40 + 8 + 32)

    objectName: "label_editor"
    implicitWidth: 24 + Math.max(swatches.implicitWidth, heading.implicitWidth, caption.implicitWidth,
                                 Math.max(40, done.implicitWidth))
    implicitHeight: column.implicitHeight + 24
    height: implicitHeight
    Accessible.role: Accessible.Dialog
    Accessible.name: root.label_name
    onEscape_pressed: {
        if (root.confirming) root.section.delete_label_id = ""
        else root.section.editing_label_id = ""
    }

    Rectangle {
        objectName: "label_editor_frame"
        anchors.fill: parent
        color: "transparent"
        radius: 8
        border.width: 1
        border.color: Palette.colors.border_subtle
    }

    Column {
        id: column
        x: 12
        y: 12
        width: Math.max(0, root.width - 24)
        spacing: 10

        Text {
            id: heading
            objectName: "label_editor_heading"
            width: column.width
            elide: Text.ElideRight
            text: InboxSettingsTexts.label_heading_open(Language.language) + root.label_name
                  + InboxSettingsTexts.label_heading_close(Language.language)
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 12.5, 600)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            width: column.width
            height: 36
            SettingsTextField {
                id: name_field
                objectName: "label_rename_field"
                width: Math.max(40, column.width - 8 - 32)
                height: 36
                text: root.label_name
                placeholder: InboxSettingsTexts.rename_placeholder(Language.language)
                label: InboxSettingsTexts.rename_placeholder(Language.language)
                focus_allowed: true
                // The first keystroke ends the field's tie to the stored name:
                // a save of an earlier keystroke, or a stored form that trims
                // what was typed, must not write over the text being typed.
                onEdited: (text) => {
                    name_field.text = text
                    if (text !== "") SettingsState.update_label({id: root.label_id, name: text})
                }
                onAccepted: (text) => { if (text !== "") SettingsState.update_label({id: root.label_id, name: text}) }
            }
            SquareIconButton {
                objectName: "label_delete_button"
                size: 32
                icon_size: 16
                faded_when_disabled: true
                x: name_field.width + 8
                icon: "trash"
                icon_color: Palette.colors.danger
                label: InboxSettingsTexts.delete_label(Language.language)
                onClicked: root.section.delete_label_id = root.label_id
            }
        }
        Loader {
            objectName: "label_delete_confirm_slot"
            active: root.confirming
            visible: active
            width: column.width
            sourceComponent: Column {
                objectName: "label_delete_confirm"
                width: column.width
                spacing: 8
                SettingsBodyText {
                    objectName: "label_delete_question"
                    width: column.width
                    height: implicitHeight
                    font_size: 13
                    color: Palette.colors.text_secondary
                    text: InboxSettingsTexts.delete_label_question_open(Language.language) + root.label_name
                          + InboxSettingsTexts.delete_label_question_close(Language.language)
                }
                Row {
                    spacing: 8
                    SettingsButton {
                        objectName: "label_delete_cancel"
                        width: Math.max(40, implicitWidth)
                        text: SettingsStrings.cancel(Language.language)
                        onClicked: root.section.delete_label_id = ""
                    }
                    SettingsButton {
                        objectName: "label_delete_confirm_button"
                        width: Math.max(40, implicitWidth)
                        danger: true
                        text: InboxSettingsTexts.delete_label(Language.language)
                        onClicked: {
                            const id = root.label_id
                            const section = root.section
                            section.delete_label_id = ""
                            section.editing_label_id = ""
                            SettingsState.delete_label(id)
                        }
                    }
                }
            }
        }
        Text {
            id: caption
            width: column.width
            text: SettingsStrings.label_colour(Language.language)
            textFormat: Text.PlainText
            font: Fonts.font("Nunito", 12.5, 600)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Row {
            id: swatches
            objectName: "label_palette"
            spacing: 6
            Repeater {
                model: root.palette_colors
                delegate: LabelColorSwatch {
                    required property string modelData
                    colour_text: modelData
                    current: modelData === root.color_hex
                    onClicked: SettingsState.update_label_colour({id: root.label_id, color: modelData})
                }
            }
        }
        SettingsButton {
            id: done
            objectName: "label_done_button"
            width: Math.max(40, Math.min(implicitWidth, root.section ? root.section.width - 24 : implicitWidth))
            text: InboxSettingsTexts.done_label(Language.language)
            onClicked: root.section.editing_label_id = ""
        }
    }
    Component.onCompleted: name_field.settings_text_field_focus()
}
