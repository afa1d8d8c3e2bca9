// What became of a requested read receipt: read, deleted unread or still
// waiting; always as wide as its label.
import QtQuick

StatusPill {
    form: "read"
}
