// One account in the "Inboxes" box: its coloured initials, its address and
// unread count, and on the current account a gear that opens its settings.
import Kelvaran.Globals
import QtQuick

NavigationRow {
    id: root
    property var account: null
    property alias item: root.account
    property bool show_settings_button: true
    property alias show_settings: root.show_settings_button
    signal settings_requested()

    initials: account && account.initials ? account.initials : ""
    name: account && account.email ? account.email : ""
    unread: account && account.unread ? account.unread : 0
    square_radius: 5
    square_color: account && account.color ? account.color : "transparent"
    initials_color: Palette.colors.on_accent
    initials_size: 7.5
    bold_name: true
    summary: name
    texts_exposed: true
    // The gear stands where the badge would end: the badge moves left of it.
    right_reserve: show_settings_button ? 28 + 6 - 10 + 6 : 0

    Loader {
        objectName: "gear_slot"
        active: root.show_settings_button
        x: root.width - 28 - 6
        y: 4.5
        sourceComponent: AccountSettingsButton {
            onClicked: root.settings_requested()
        }
    }
}
