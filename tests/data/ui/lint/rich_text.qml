import QtQuick
Item {
    Text {
        text: "sender"
        Text { text: "inner"; textFormat: Text.PlainText }
    }
}
