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
            label: SharedTexts.search_field_label(Language.language)
            clear_label: SharedTexts.clear_search_label(Language.language)
            onAccepted: root.search_submitted(text)
            onEdited: function(t) { root.search_edited(t) }
            // The field is empty already: leaving a search shown is the
            // handlers' part.
            onCleared: root.search_edited("")
        }
        // A click checks once (or stops following live); a right-button
        // press starts or stops following the folder live.
        Item {
            id: refresh
            objectName: "check_mail_button"
            readonly property bool live: MailList.live_state > 0
            readonly property string label: live ? SharedTexts.stop_live_label(Language.language)
                                                 : SharedTexts.check_mail_label(Language.language)
            readonly property string hint: live ? SharedTexts.live_follow_hint(Language.language)
                                                : SharedTexts.check_mail_hint(Language.language)
            function click() {
                if (live) MailList.toggle_live()
                else root.check_mail()
            }
            Layout.preferredWidth: 34
            Layout.preferredHeight: 34
            Accessible.role: Accessible.Button
            Accessible.name: label
            Accessible.description: hint
            Accessible.onPressAction: refresh.click()
            Rectangle {
                anchors.fill: parent
                radius: 8
                color: touch.containsMouse ? Palette.colors.hover_background : "transparent"
            }
            Item {
                id: turning
                x: 8
                y: 8
                width: 18
                height: 18
                Icon {
                    name: root.busy && !refresh.live ? "spinner" : "refresh"
                    size: 18
                    tint: refresh.live ? Palette.colors.live_tint : Palette.colors.text_secondary
                }
                RotationAnimation on rotation {
                    running: refresh.live
                    from: 0
                    to: 360
                    duration: 2600
                    loops: Animation.Infinite
                }
                Binding on rotation {
                    when: !refresh.live
                    value: 0
                }
            }
            Rectangle {
                objectName: "live_dot"
                visible: refresh.live
                x: 23
                y: 4
                width: 8
                height: 8
                radius: 4
                color: Palette.colors.live_dot
                border.width: 2
                border.color: Palette.colors.surface
            }
            MouseArea {
                id: touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: function(mouse) {
                    if (mouse.button === Qt.RightButton) MailList.toggle_live()
                }
                onClicked: function(mouse) {
                    if (mouse.button === Qt.LeftButton) refresh.click()
                }
            }
        }
    }
}
