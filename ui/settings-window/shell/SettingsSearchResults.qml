// The settings found for the search text, in the order the search gave
// them, or a hint when there is nothing to list: too short a text, or no
// match.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: root
    property var page_titles: []
    readonly property int result_count: SettingsState.search_results ? SettingsState.search_results.count : 0
    // Takes the keyboard back after a choice (the shell).
    property QtObject keys_owner: null

    spacing: 2
    Accessible.role: Accessible.List
    Accessible.name: SettingsStrings.search_results_heading(Language.language)
    Accessible.description: SettingsStrings.search_result_count(result_count, Language.language)

    Loader {
        objectName: "search_hint"
        active: root.result_count === 0
        visible: active
        Layout.fillWidth: true
        Layout.preferredHeight: 48
        Layout.minimumHeight: 48
        Layout.maximumHeight: 48
        sourceComponent: SettingsSearchHint {}
    }
    Repeater {
        model: SettingsState.search_results
        delegate: SettingsSearchResultRow {
            required property int index
            required property var model
            objectName: "search_result_" + index
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            Layout.minimumHeight: 48
            Layout.maximumHeight: 48
            title: model.name
            page: model.page
            section: model.section
            page_titles: root.page_titles
            keys_owner: root.keys_owner
        }
    }
}
