import QtQuick
Item { layer.enabled: true; layer.effect: Item {} }
