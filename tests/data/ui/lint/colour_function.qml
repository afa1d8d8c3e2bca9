import QtQuick
Rectangle { color: Qt.rgba(0, 0, 0, 0.2) }
