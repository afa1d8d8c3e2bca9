// The diagnostic tools, while developer mode is on: measuring how the
// cache groups conversations, with its report, and turning the mode off.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    readonly property double language: Language.language

    objectName: "developer_tools"
    spacing: 0

    SettingsSection {
        width: root.width
        title: GeneralSettingsTexts.diagnostic_tools(root.language)
    }
    SettingsCard {
        objectName: "developer_card"
        width: root.width
        clip: true
        line_inset: 0
        HelpRow {
            objectName: "measure_row"
            first: true
            title: SettingsStrings.measure_conversations_title(root.language)
            description: SettingsStrings.measure_conversations_description(root.language)
            trailing_width: Math.max(40, measure_button.implicitWidth)
            SettingsButton {
                id: measure_button
                objectName: "measure_button"
                width: parent.width
                text: SettingsState.diagnostics_running ? GeneralSettingsTexts.measuring(root.language)
                                                        : GeneralSettingsTexts.measure(root.language)
                enabled: !SettingsState.diagnostics_running
                onClicked: SettingsState.measure_conversations()
            }
        }
        Loader {
            objectName: "report_slot"
            width: parent.width
            active: SettingsState.diagnostics_report !== ""
            visible: active
            sourceComponent: DiagnosticReportView {}
        }
        HelpRow {
            objectName: "developer_mode_row"
            title: GeneralSettingsTexts.developer_mode_title(root.language)
            trailing_width: Math.max(40, off_button.implicitWidth)
            SettingsButton {
                id: off_button
                objectName: "developer_off"
                width: parent.width
                text: GeneralSettingsTexts.turn_off(root.language)
                onClicked: SettingsState.leave_developer_mode()
            }
        }
    }
    SettingsGroup { width: root.width }
}
