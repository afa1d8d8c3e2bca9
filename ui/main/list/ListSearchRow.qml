// The top of the list pane: the search field (Enter searches; typing never
// does) and the check-mail button, spinning while the list loads.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property alias search_text: field.text
    property bool busy: false
    signal search_submitted(string text)
    signal search_edited(string text)
    signal check_mail()

    implicitHeight: 54
    clip: true

    RowLayout {
        x: 12
        y: 12
        width: root.width - 24
        height: 36
        spacing: 10
        TextField {
            id: field
            objectName: "list_search_field"
            Layout.fillWidth: true
            Layout.topMargin: -1
            placeholder: SharedTexts.search_emails_placeholder(Language.language)
            accessible_label: SharedTexts.search_field_label(Language.language)
            trailing_icon: text !== "" ? "close" : "search"
            trailing_icon_label: text !== "" ? SharedTexts.clear_search_label(Language.language)
                                             : SharedTexts.search_field_label(Language.language)
            onAccepted: root.search_submitted(text)
            onEdited: function(t) { root.search_edited(t) }
            onTrailing_icon_clicked: {
                if (text === "") {
                    root.search_submitted(text)
                } else {
                    text = ""
                    root.search_edited("")
                }
            }
        }
        SquareIconButton {
            objectName: "check_mail_button"
            size: 34
            icon: root.busy ? "spinner" : "refresh"
            icon_color: Palette.colors.text_secondary
            accessible_label: SharedTexts.check_mail_label(Language.language)
            enabled: !root.busy
            onClicked: root.check_mail()
        }
    }
}
