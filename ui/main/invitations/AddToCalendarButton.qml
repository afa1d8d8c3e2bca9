// The card's last button: the event saved to the user's calendar. In a
// narrow reader it keeps its icon only (44 px wide), and is still
// announced by its label.
import QtQuick
import Kelvaran.Globals as K

InvitationActionButton {
    property string full_label: ""
    property bool narrow: false
    objectName: "invitation_add_to_calendar"
    text: narrow ? "" : full_label
    icon: "calendar_plus"
    Accessible.name: full_label
}
