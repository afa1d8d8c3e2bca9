// The card's last button: the event saved to the user's calendar. In a
// narrow reader it keeps its icon only (44 px wide), and is still
// announced by its label.
import QtQuick
import Kelvaran.Globals as K

InvitationActionButton {
    property string add_to_calendar_label: ""
    property bool compact: false
    objectName: "invitation_add_to_calendar"
    text: compact ? "" : add_to_calendar_label
    icon: "calendar_plus"
    Accessible.name: add_to_calendar_label
}
