// The mailings of the open list: one row per newsletter send with its
// subject and state, and while it runs or waits its progress, its error and
// the buttons to pause, resume or cancel it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

ListsCard {
    id: root
    objectName: "mailings_section"
    Layout.preferredHeight: implicitHeight

    SettingsCardTitle { text: ListsTexts.mailings_title(Language.language) }
    Repeater {
        model: ListsGlobal.mailings
        delegate: MailingRow {}
    }
}
