// The settings window: a top-level window that holds the shell only while
// `SettingsState.window_shown` is true, and turns two requests of the
// settings pages into calls to the application (show or hide the window,
// open the main window's address editor). Other features install the
// views of their pages into the page properties below; a page without its
// view shows its title over an empty container.
import QtQuick
import QtQuick.Window
import Kelvaran.Globals as K

Window {
    id: root
    required property QtObject logic

    property Component email_addresses_list_view: null
    property Component email_addresses_detail_view: null
    property Component service_account_page: null
    property Component devices_page: null
    property Component inbox_overview_view: null
    property Component inbox_behaviour_view: null
    property Component inbox_rules_view: null
    property Component writing_page: null
    property Component notification_settings_view: null
    property Component muted_conversations_view: null
    property Component contacts_page: null
    property Component appearance_page: null
    property Component privacy_page: null
    property Component storage_page: null
    property Component help_page: null
    // The account key section the devices page places under its header.
    property Component account_key_section: null

    // The theme's dark flag: setting it writes the window's Theme, and a
    // change of the Theme (the application's call) shows here.
    property bool dark: K.Theme.dark
    onDarkChanged: if (K.Theme.dark !== dark) K.Theme.dark = dark
    Connections {
        target: K.Theme
        function onDarkChanged() { root.dark = K.Theme.dark }
    }
    readonly property bool shown: K.SettingsState.window_shown
    readonly property bool address_editor_requested: K.AccountsGlobal.address_editor_requested

    width: 1190
    height: 700
    minimumWidth: K.SettingsState.narrow_layout ? 0 : 760
    minimumHeight: K.SettingsState.narrow_layout ? 0 : 420
    title: K.SettingsStrings.settings_title(K.Language.language)
    color: K.Palette.colors.window_background

    onShownChanged: logic.shown_changed(K.SettingsState.window_shown)
    onAddress_editor_requestedChanged: {
        if (K.AccountsGlobal.address_editor_requested) logic.open_address_editor(K.AccountsGlobal.address_editor_index)
    }

    Loader {
        id: shell_host
        objectName: "settings_shell_host"
        anchors.fill: parent
        active: K.SettingsState.window_shown
        focus: true
        sourceComponent: SettingsShell {
            objectName: "settings_shell"
            host: root
            focus: true
            Component.onCompleted: {
                take_keys()
                K.SettingsState.settings_opened()
            }
        }
    }
}
