// The view of a received encrypted file, a card over the dimmed window:
// the package being opened, why it could not be, or who signed it, what
// it holds (or the previews of it), whether it arrived intact, where it
// was saved and the last action's message, with Close, Preview and Save
// under it. Escape, the backdrop and both close buttons close it.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets
import Kelvaran.TransferSend

ModalScope {
    id: root
    // Holds the keyboard while open; Tab goes round its controls.
    holds_keys: false
    onEscape_pressed: Transfer.close_received_view()
    objectName: "received_file_view"
    readonly property bool loaded: Transfer.receive_loaded
    readonly property real card_width: Math.min(Transfer.receive_files_listed ? 768 : 448, width - 32)
    readonly property real card_height: Math.min(0.9 * height, column.implicitHeight + 81 + (loaded ? 57 : 0))
    readonly property real section_width: card_width - 50

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.received_backdrop
        MouseArea {
            objectName: "received_backdrop"
            anchors.fill: parent
            onClicked: Transfer.close_received_view()
        }
    }
    Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 16
        blur: 24
        color: Palette.colors.dialog_shadow
    }
    Rectangle {
        id: card
        objectName: "received_file_card"
        width: root.card_width
        height: root.card_height
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        radius: 16
        color: Palette.colors.surface
        clip: true
        MouseArea { anchors.fill: parent }

        TransferDialogHeader {
            width: card.width
            title: ReceivedTexts.received_title(Language.language)
            subtitle: Transfer.receive_file_name
            onClose: Transfer.close_received_view()
        }
        Flickable {
            id: body
            objectName: "received_file_body"
            x: 20
            y: 81
            width: Math.max(50, card.width - 40)
            height: Math.max(50, card.height - 81 - (root.loaded ? 57 : 0))
            contentWidth: width
            contentHeight: column.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            Column {
                id: column
                width: body.width
                topPadding: 20
                bottomPadding: 20
                spacing: 16
                Loader {
                    active: Transfer.receive_opening
                    visible: active
                    sourceComponent: Item {
                        objectName: "received_opening"
                        width: root.section_width
                        height: 50
                        Icon {
                            x: 16 + Math.max(0, root.section_width - 32 - 18) / 2
                            y: 16
                            source: "spinner"
                            size: 18
                            tint: Palette.colors.text_muted
                            Accessible.ignored: true
                        }
                    }
                }
                Loader {
                    active: !Transfer.receive_opening && !root.loaded && Transfer.open_error_text !== ""
                    visible: active
                    sourceComponent: TransferNote {
                        objectName: "received_open_error"
                        width: root.section_width
                        message: Transfer.open_error_text
                    }
                }
                Loader {
                    active: root.loaded
                    visible: active
                    sourceComponent: SignerTrustBanner { width: root.section_width }
                }
                Loader {
                    active: root.loaded && !Transfer.receive_files_listed
                    visible: active
                    sourceComponent: Column {
                        objectName: "received_contents"
                        width: root.section_width
                        spacing: 8
                        Text {
                            width: root.section_width
                            text: SharedTexts.contents_label(Language.language)
                            textFormat: Text.PlainText
                            font.pointSize: 14.5 * 0.75
                            font.weight: Font.Bold
                            color: Palette.colors.text_primary
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                        // Up to 40 rows show at once, more scroll inside
                        // a list that makes only the rows in sight.
                        Repeater {
                            model: Transfer.package_files.count <= 40 ? Transfer.package_files : null
                            delegate: FileRow {}
                        }
                        Loader {
                            active: Transfer.package_files.count > 40
                            visible: active
                            sourceComponent: ListView {
                                objectName: "received_file_list"
                                width: root.section_width
                                height: 40 * 44 - 8
                                spacing: 8
                                clip: true
                                boundsBehavior: Flickable.StopAtBounds
                                model: Transfer.package_files
                                delegate: FileRow {}
                            }
                        }
                    }
                }
                Loader {
                    active: root.loaded && Transfer.receive_files_listed
                    visible: active
                    sourceComponent: ReceivedPreviewSection {
                        section_width: root.section_width
                        max_preview_height: Math.max(0.9 * root.height - 430, 140)
                    }
                }
                Loader {
                    active: root.loaded
                    visible: active
                    sourceComponent: Item {
                        objectName: "received_integrity"
                        width: root.section_width
                        height: Math.max(16, verdict.implicitHeight)
                        Icon {
                            y: 1
                            source: Transfer.receive_intact ? "circle_check" : "shield_x"
                            size: 16
                            tint: Transfer.receive_intact ? Palette.colors.live_tint : Palette.colors.danger_icon
                            Accessible.ignored: true
                        }
                        Text {
                            id: verdict
                            objectName: "received_integrity_text"
                            x: 24
                            width: Math.max(0, root.card_width - 74)
                            text: Transfer.receive_intact ? ReceivedTexts.file_intact_text(Language.language)
                                                          : ReceivedTexts.integrity_unverified_text(Language.language)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font.pointSize: 13.5 * 0.75
                            font.weight: Transfer.receive_intact ? Font.Normal : Font.DemiBold
                            color: Transfer.receive_intact ? Palette.colors.text_secondary : Palette.colors.danger_text
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                        }
                    }
                }
                Loader {
                    active: Transfer.transfer_status_text !== ""
                    visible: active
                    sourceComponent: TransferNote {
                        objectName: "received_saved_to"
                        width: root.section_width
                        tone: true
                        message: ReceivedTexts.saved_to_prefix(Language.language) + Transfer.transfer_status_text
                    }
                }
                Loader {
                    active: root.loaded && Transfer.transfer_message !== ""
                    visible: active
                    sourceComponent: Text {
                        objectName: "received_message"
                        width: root.section_width
                        text: Transfer.transfer_message
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: 13.5 * 0.75
                        color: Palette.colors.danger_text
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        ReceivedScrollBar { view: body }
        Loader {
            active: root.loaded
            visible: active
            y: card.height - 57
            width: card.width
            sourceComponent: ReceivedFileFooter { width: card.width }
        }
    }
    // One file of the package by its name, cut with an ellipsis when too
    // long; the row only names the file (the previews show its content).
    component FileRow: Rectangle {
        required property int index
        required property var row
        objectName: "received_file_row"
        width: root.section_width
        height: 36
        radius: 8
        color: Palette.colors.subtle_background
        border.width: 1
        border.color: Palette.colors.border_subtle
        Accessible.ignored: true
        Text {
            x: 12
            width: Math.max(0, parent.width - 24)
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: row.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pointSize: 13.5 * 0.75
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
}
