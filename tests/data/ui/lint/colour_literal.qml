import QtQuick
Rectangle { color: "#1668c9" }
