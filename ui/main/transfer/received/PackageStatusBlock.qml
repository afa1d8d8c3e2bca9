// The verdict of a checked package: the shield of its level with the
// verdict line in the level's colour, the explanation under it for a
// danger, the number of files and one line per file.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    objectName: "package_status_block"
    property int status_kind: 0
    property string status_text: ""
    property string reason_text: ""
    property var file_names: []
    property string file_count_text: ""

    readonly property color accent: status_kind === 1 ? Palette.colors.badge_accent_1
                                    : status_kind === 2 ? Palette.colors.badge_accent_2
                                    : status_kind === 3 ? Palette.colors.badge_accent_3
                                    : Palette.colors.badge_accent_0
    readonly property string icon: status_kind === 1 ? "shield_alert" : status_kind === 2 ? "shield_x"
                                   : status_kind === 3 ? "lock" : "shield_check"

    Item {
        width: root.width
        height: Math.max(15, caption.implicitHeight)
        Icon {
            objectName: "package_status_icon"
            y: 2
            source: root.icon
            size: 15
            tint: root.accent
            Accessible.ignored: true
        }
        Text {
            id: caption
            objectName: "package_status_text"
            x: 23
            width: Math.max(0, root.width - 23)
            text: root.status_text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: root.accent
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Loader {
        active: root.status_kind === 2 && root.reason_text !== ""
        visible: active
        x: 23
        width: Math.max(0, root.width - 23)
        sourceComponent: Text {
            objectName: "package_status_reason"
            width: Math.max(0, root.width - 23)
            text: root.reason_text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Item { width: 1; height: 10 }
    Text {
        objectName: "package_file_count"
        width: root.width
        text: root.file_count_text
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: Palette.colors.text_muted
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    // Up to 40 lines show at once, more scroll inside a list that makes
    // only the lines in sight.
    Column {
        topPadding: 4
        spacing: 4
        width: root.width
        Repeater {
            model: root.file_names.length <= 40 ? root.file_names : []
            delegate: PackageFileRow {
                required property var modelData
                width: root.width
                file_name: modelData
            }
        }
        Loader {
            active: root.file_names.length > 40
            visible: active
            width: root.width
            sourceComponent: ListView {
                id: file_list
                objectName: "package_file_list"
                // Every line is as tall as the first one drawn.
                property real line_height: 14
                width: root.width
                height: 40 * line_height + 39 * spacing
                spacing: 4
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: root.file_names
                delegate: PackageFileRow {
                    required property var modelData
                    required property int index
                    width: root.width
                    file_name: modelData
                    onHeightChanged: if (index === 0) file_list.line_height = height
                    Component.onCompleted: if (index === 0) file_list.line_height = height
                }
            }
        }
    }
}
