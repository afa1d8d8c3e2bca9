// The card of one secure-transfer package under a message: its name and
// size, then its state (the check running, its failure, the verdict with
// the files it holds, or the note that nothing is fetched before the user
// asks), and the Verify and Open buttons. The application fills the row
// and answers the two Reader callbacks.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: card
    objectName: "transfer_package_card"
    property var package_row: ({})
    property int package_index: 0
    property int entry_index: -1

    readonly property string title: ReceivedTexts.package_title(Language.language)
    readonly property string size_text: SharedTexts.size_with_unit(package_row.size_value || "", package_row.size_unit || 0,
                                                                   Language.language)
    readonly property string subtitle: (package_row.file_name || "") + " · " + size_text
    readonly property bool busy: package_row.verifying === true
    readonly property string error_text: package_row.error || ""
    readonly property string verdict: package_row.verdict || ""
    readonly property bool has_verdict: verdict !== ""
    readonly property int level_state: {
        const l = package_row.level || 0
        return Math.abs(l) < 1e-6 ? 0 : Math.abs(l - 1) < 1e-6 ? 1 : Math.abs(l - 2) < 1e-6 ? 2 : 3
    }
    readonly property var files: package_row.files || []
    readonly property string note_text: Math.abs((package_row.legacy || 0) - 1) < 1e-6
                                        ? SharedTexts.legacy_package_text(Language.language)
                                        : SharedTexts.deferred_package_text(size_text, Language.language)
    readonly property string verify_label: ReceivedTexts.verify_label(Language.language)
    readonly property string open_label: ReceivedTexts.open_label(Language.language)
    readonly property bool show_busy: busy && !has_verdict
    readonly property color accent: level_state === 0 ? Palette.colors.badge_accent_0
                                    : level_state === 1 ? Palette.colors.badge_accent_1
                                    : level_state === 2 ? Palette.colors.badge_accent_2
                                    : Palette.colors.badge_accent_3

    implicitHeight: stack.implicitHeight
    color: Palette.colors.surface
    border.width: 1
    border.color: Palette.colors.border_subtle
    radius: 16
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    // A verification running: the still loading arc and "Verifying…".
    component PackageProgressLine: Row {
        objectName: "package_progress_line"
        spacing: 8
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "spinner"
            size: 14
            tint: Palette.colors.text_muted
            Accessible.ignored: true
        }
        Text {
            text: ReceivedTexts.verifying_text(Language.language)
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Palette.colors.text_muted
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // The last failure, wrapped over the card's inner width (the loader's).
    component PackageErrorLine: Text {
        objectName: "package_error_line"
        text: card.error_text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Palette.colors.danger_text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Column {
        id: stack
        width: parent.width
        // Header: the package tile, the title and the file's name and size.
        Item {
            width: parent.width
            height: 14 + 36 + 12
            Rectangle {
                x: 16
                y: 14
                width: 36
                height: 36
                radius: 12
                color: Palette.colors.remote_blue_background
                Icon {
                    x: 9
                    y: 9
                    name: "file_lock"
                    size: 18
                    tint: Palette.colors.remote_blue_icon
                    Accessible.ignored: true
                }
            }
            Column {
                x: 16 + 36 + 12
                width: Math.max(0, parent.width - x - 16)
                y: 14 + (36 - height) / 2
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
        // Body: one of the check running, its failure, the verdict or the note.
        Item {
            width: parent.width
            height: body.implicitHeight + 24
            Column {
                id: body
                x: 16
                y: 12
                width: Math.max(0, card.width - 32)
                Loader {
                    active: card.show_busy
                    visible: active
                    width: parent.width
                    sourceComponent: PackageProgressLine {}
                }
                Loader {
                    active: !card.show_busy && card.error_text !== ""
                    visible: active
                    width: parent.width
                    sourceComponent: PackageErrorLine {}
                }
                Loader {
                    active: card.error_text === "" && card.has_verdict
                    visible: active
                    width: parent.width
                    sourceComponent: PackageStatusBlock {
                        width: body.width
                        status_kind: card.level_state
                        status_text: card.verdict
                        reason_text: card.package_row.verdict_note || ""
                        file_names: card.files
                    }
                }
                Loader {
                    active: !card.busy && card.error_text === "" && !card.has_verdict
                    visible: active
                    width: parent.width
                    sourceComponent: Text {
                        objectName: "package_note"
                        width: body.width
                        text: card.note_text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 13
                        color: Palette.colors.text_muted
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: Palette.colors.border_subtle }
        // Footer: Verify until a verdict exists, then Open alone.
        Item {
            width: parent.width
            height: 10 + 36 + 10
            Row {
                anchors.right: parent.right
                anchors.rightMargin: 16
                y: 10
                spacing: 8
                Loader {
                    active: !card.has_verdict && card.verify_label !== ""
                    visible: active
                    sourceComponent: PillButton {
                        objectName: "package_verify_button"
                        label: card.verify_label
                        busy: card.busy
                        onClicked: Reader.verify_transfer_package(card.entry_index, card.package_index)
                    }
                }
                PillButton {
                    objectName: "package_open_button"
                    label: card.open_label
                    primary: !(card.level_state === 2 && card.has_verdict)
                    onClicked: Reader.open_transfer_package(card.entry_index, card.package_index)
                }
            }
        }
    }
}
