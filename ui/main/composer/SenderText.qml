// The sending address as plain text after the "From" label, while the user
// has no choice of identity to make: the first identity, or nothing.
import Kelvaran.Globals
import QtQuick

Text {
    id: root
    objectName: "sender_text"
    // The identities as shown, in the application's order.
    property var identities: []
    textFormat: Text.PlainText
    height: 38
    text: identities.length > 0 ? identities[0] : ""
    elide: Text.ElideRight
    maximumLineCount: 1
    verticalAlignment: Text.AlignVCenter
    font.pointSize: 13 * 0.75
    color: Palette.colors.text_secondary
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
