// The card of the open list's subscribers: one row each, in the order the
// service gave them, or the empty text. The rows start directly under the
// top border and span the card's whole width; the card is 2 px taller than
// them, one for each border.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: root
    property int rows: ListsGlobal.subscribers ? ListsGlobal.subscribers.count : 0
    objectName: "subscribers_card"
    implicitHeight: subscriber_rows.implicitHeight + 2
    radius: 12
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle
    clip: true
    ColumnLayout {
        id: subscriber_rows
        y: 1
        width: parent.width
        spacing: 0
        Accessible.role: Accessible.List
        Accessible.name: ListsTexts.subscribers_label(Language.language)
        Repeater {
            model: ListsGlobal.subscribers
            delegate: SubscriberRow {
                Layout.fillWidth: true
            }
        }
        ListsPart {
            shown: root.rows === 0
            sourceComponent: Component { SubscriberListEmptyText {} }
        }
    }
}
