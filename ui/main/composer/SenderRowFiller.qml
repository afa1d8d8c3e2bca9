// The empty stretch after the identity picker: it takes the sender row's
// free width, so the picker keeps its own.
import QtQuick

Item {
    objectName: "sender_row_filler"
    Accessible.ignored: true
}
