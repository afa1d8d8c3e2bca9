// The "Muted" marker over a muted conversation's messages: a 32-px row
// whose top 20 px hold the muted badge (the struck-through bell and
// "Muted") at its right-hand end, 8 px from its right edge; a longer text
// grows to the left.
import QtQuick

Item {
    id: root
    objectName: "reader_muted_chip"
    // The room the badge takes from the right edge, its padding included.
    readonly property real end_width: badge.width + 8
    height: 32
    MutedBadge {
        id: badge
        objectName: "muted_badge"
        x: root.width - 8 - width
        y: 0
    }
}
