// The top of the list pane: the search field (Enter searches; typing never
// does) and the check-mail button, spinning while the list loads and
// turning green while the folder is followed live.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets
import Kelvaran.Sidebar as Nav

Item {
    id: root
    property alias search_text: field.text
    property bool busy: false
    signal search_submitted(string text)
    signal search_edited(string text)
    signal check_mail()

    implicitHeight: 54
    clip: true

    function focus_search() { field.focus_input() }

    RowLayout {
        x: 12
        y: 12
        width: root.width - 24
        height: 36
        spacing: 10
        Nav.SearchField {
            id: field
            objectName: "list_search_field"
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            placeholder: SharedTexts.search_field_placeholder(Language.language)
            description: SharedTexts.search_field_label(Language.language)
            clear_label: SharedTexts.clear_search_label(Language.language)
            onAccepted: root.search_submitted(text)
            onEdited: function(t) { root.search_edited(t) }
            // The field is empty already: leaving a search shown is the
            // handlers' part.
            onCleared: root.search_edited("")
        }
        // A click checks once (or stops following live); a right-button
        // press starts or stops following the folder live.
        // At the top of the band like the field, 12 px down.
        RefreshButton {
            objectName: "check_mail_button"
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            Layout.alignment: Qt.AlignTop
            live: MailList.live_state > 0
            checking: root.busy
            onToggle_live: MailList.toggle_live()
            onRefresh: root.check_mail()
        }
    }
}
