// The privacy page with its two lists: the overview while the section is
// 0, the trusted senders at 1, the blocked senders at 2, nothing for any
// other value. Each section is built anew when it comes up.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    readonly property int section: SettingsState.section_index

    objectName: "privacy_page_stack"
    implicitHeight: view.item ? view.item.implicitHeight : 0

    Loader {
        id: view
        objectName: "privacy_view"
        width: root.width
        sourceComponent: root.section === 0 ? privacy_page : root.section === 1 ? trusted_page
                       : root.section === 2 ? blocked_page : null
    }
    Component { id: privacy_page; PrivacyOverviewSection { width: root.width } }
    Component { id: trusted_page; TrustedSendersSubpage { width: root.width } }
    Component { id: blocked_page; BlockedSendersSubpage { width: root.width } }
}
