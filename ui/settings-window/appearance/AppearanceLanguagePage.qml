// The appearance page: one card with the theme choice (System, Light,
// Dark) and the interface language (the system's, or one of three). Both
// controls show what the application stored; a pick is only a request.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Column {
    id: root
    readonly property double language: Language.language
    readonly property bool english: Math.abs(language - 1) < 1e-6
    readonly property bool german: Math.abs(language - 2) < 1e-6
    readonly property string current_language_name: english ? SettingsStrings.language_name_english(language)
                                                    : german ? SettingsStrings.language_name_german(language)
                                                    : SettingsStrings.language_name_french(language)
    // Which language the system's choice gave, while that choice is made.
    readonly property string language_note: SettingsState.language_choice === LanguageChoice.System
        ? GeneralSettingsTexts.language_detail(language).arg(current_language_name) : ""
    // The choices in the order of the indexes the callbacks pass on.
    readonly property var theme_options: [SettingsStrings.theme_system(language), SettingsStrings.theme_light(language),
                                          SettingsStrings.theme_dark(language)]
    readonly property var language_entries: [GeneralSettingsTexts.system_language(language),
                                             SettingsStrings.language_name_french(language),
                                             SettingsStrings.language_name_english(language),
                                             SettingsStrings.language_name_german(language)]

    objectName: "appearance_page"
    spacing: 0

    SettingsSection { width: root.width }
    SettingsCard {
        objectName: "appearance_card"
        width: root.width
        clip: true
        line_inset: 0

        Item {
            objectName: "theme_line"
            width: parent.width
            height: Math.max(52, theme_row.implicitHeight + 16)
            SettingRow {
                id: theme_row
                x: 16
                y: 8
                width: Math.max(0, parent.width - 32 - 12 - theme_choice.width)
                height: parent.height - 16
                title: SettingsStrings.theme_title(root.language)
            }
            SettingsSegmentedChoice {
                id: theme_choice
                objectName: "theme_choice"
                x: parent.width - 16 - width
                // At the top of its cell, 8 px below the line's top, as the
                // other lines' controls.
                y: 8
                width: Math.min(implicitWidth, Math.max(0, parent.width - 32))
                height: 32
                accessible_label: SettingsStrings.theme_title(root.language)
                options: root.theme_options
                current_index: SettingsState.theme_choice
                onSelected: (index) => SettingsState.theme_choice_changed(index)
            }
        }
        // The divider, then the line: the card is as tall as its two lines,
        // the divider between them and its border.
        Rectangle {
            objectName: "language_divider"
            width: parent.width
            height: 1
            color: Palette.colors.border_subtle
        }
        Item {
            objectName: "language_line"
            width: parent.width
            height: Math.max(52, language_row.implicitHeight + 16)
            // While the system's language is chosen, the line's help tip
            // opens the sentence that says which language that gave.
            SettingRow {
                id: language_row
                objectName: "language_row"
                x: 16
                y: 8
                width: Math.max(0, parent.width - 32 - 12 - 200)
                height: parent.height - 16
                title: SettingsStrings.language_title(root.language)
                help: root.language_note
            }
            // Right-aligned in the line; where the line is too narrow for
            // it, it keeps its width from the start of its cell (after
            // the title's, even an empty one) and runs past the right edge.
            // It takes its cell's height, 8 px in from the line's top and
            // bottom and never under 36 px; its 36-px box stays at the top.
            SettingsSelect {
                objectName: "language_select"
                x: Math.max(16 + 12, parent.width - 16 - 200)
                y: 8
                width: 200
                height: Math.max(parent.height - 16, 36)
                // No name of its own: the line's title stands beside it and
                // the chosen language is its value.
                options: root.language_entries
                current_index: SettingsState.language_choice
                onSelected: (index) => SettingsState.language_choice_changed(index)
            }
        }
        DetailsText {
            objectName: "language_hint"
            width: parent.width
            text: root.language_note
            shown: language_row.help_open && root.language_note !== ""
        }
    }
    SettingsGroup { width: root.width }
}
