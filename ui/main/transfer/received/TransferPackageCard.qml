// The card of one secure-transfer package under a message: its title and
// second line, then its state (the operation running, its failure, the
// status with the files it holds, or the note that nothing is fetched
// before the user asks), and the Verify and Open buttons. The message's
// column fills every input from the package's row and forwards the two
// callbacks to the reader.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: card
    objectName: "transfer_package_card"
    property string title: ""
    property string subtitle: ""
    property bool busy: false
    property string busy_label: ""
    // 0 to 3; also picks the open button's style.
    property int status_kind: 0
    // Empty while the package has no status yet.
    property string status_text: ""
    property string reason_text: ""
    property var file_names: []
    property string file_count_text: ""
    property string note_text: ""
    property string error_text: ""
    property string verify_label: ""
    property string open_label: ""
    property real card_width: 448
    signal verify()
    signal open_package()

    readonly property bool has_status: status_text !== ""
    readonly property bool shows_busy_row: busy && !has_status

    width: card_width
    implicitHeight: stack.implicitHeight
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle
    radius: 16
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Column {
        id: stack
        width: parent.width
        // Header: the package tile, the title and the second line, the
        // taller of the tile and the two lines between 14 and 12 px.
        Item {
            id: header
            readonly property real row_height: Math.max(36, header_texts.implicitHeight)
            width: parent.width
            height: 14 + row_height + 12
            Rectangle {
                x: 16
                y: 14 + (header.row_height - 36) / 2
                width: 36
                height: 36
                radius: 12
                color: Palette.colors.remote_blue_background
                Icon {
                    x: 9
                    y: 9
                    source: "package_lock"
                    size: 18
                    tint: Palette.colors.remote_blue_icon
                    Accessible.ignored: true
                }
            }
            Column {
                id: header_texts
                x: 16 + 36 + 12
                width: Math.max(0, parent.width - x - 16)
                y: 14 + (header.row_height - height) / 2
                Text {
                    objectName: "package_card_title"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pointSize: 13.5 * 0.75
                    font.weight: Font.Bold
                    color: Palette.colors.text_primary
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                Text {
                    objectName: "package_card_subtitle"
                    width: parent.width
                    text: card.subtitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: Palette.colors.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Palette.colors.border_subtle }
        // Body: one of the operation running, its failure, the status or the note.
        Item {
            width: parent.width
            height: body.implicitHeight + 24
            Column {
                id: body
                x: 16
                y: 12
                width: Math.max(0, card.width - 32)
                Loader {
                    active: card.shows_busy_row
                    visible: active
                    width: parent.width
                    sourceComponent: PackageBusyRow { busy_label: card.busy_label }
                }
                Loader {
                    active: !card.shows_busy_row && card.error_text !== ""
                    visible: active
                    width: parent.width
                    sourceComponent: PackageErrorLine {
                        width: body.width
                        error_text: card.error_text
                    }
                }
                Loader {
                    active: card.error_text === "" && card.has_status
                    visible: active
                    width: parent.width
                    sourceComponent: PackageStatusBlock {
                        width: body.width
                        status_kind: card.status_kind
                        status_text: card.status_text
                        reason_text: card.reason_text
                        file_names: card.file_names
                        file_count_text: card.file_count_text
                    }
                }
                Loader {
                    active: !card.busy && card.error_text === "" && !card.has_status
                    visible: active
                    width: parent.width
                    sourceComponent: PackageNote {
                        width: body.width
                        note_text: card.note_text
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Palette.colors.border_subtle }
        // Footer: Verify until a status exists, then Open alone.
        Item {
            width: parent.width
            height: 10 + 36 + 10
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 10
                spacing: 8
                Loader {
                    active: !card.has_status && card.verify_label !== ""
                    visible: active
                    sourceComponent: PackageVerifyButton {
                        verify_label: card.verify_label
                        busy: card.busy
                        onVerify: card.verify()
                    }
                }
                PillButton {
                    objectName: "package_open_button"
                    label: card.open_label
                    primary: !(card.status_kind === 2 && card.has_status)
                    onClicked: card.open_package()
                }
            }
        }
    }
}
