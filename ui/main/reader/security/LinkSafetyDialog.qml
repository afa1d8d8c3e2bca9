// The link-safety dialog over the main window: where a link from a message
// really leads, a warning when its text names another host, what cleaning
// removed, and Open, Copy and Cancel. Return opens only a link that is not
// flagged; Escape always closes. Every action is a `LinkDialog` callback.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick
import QtQuick.Layouts

ModalScope {
    id: root
    objectName: "link_dialog"
    // The dialog holds the keyboard: Tab goes round its controls, Escape
    // closes it, Return opens a link that is not flagged, and the keyboard
    // goes back where it was once it closes.
    holds_keys: false
    onEscape_pressed: LinkDialog.close_link_dialog()
    onOther_key: function(event) {
        if ((event.key === Qt.Key_Return || event.key === Qt.Key_Enter) && !root.link_flagged) {
            event.accepted = true
            LinkDialog.open_link()
        }
    }
    readonly property real lang: Language.language
    readonly property bool phishing: LinkDialog.phishing_host !== ""
    readonly property bool misleading: LinkDialog.shown_host !== ""
    readonly property bool link_flagged: phishing || misleading
    readonly property string title: phishing ? ReaderSecurityTexts.link_title_phishing(lang)
                                    : misleading ? ReaderSecurityTexts.link_title_misleading(lang)
                                    : ReaderSecurityTexts.link_title_plain(lang)
    readonly property real card_width: Math.min(width - 48, 512)
    readonly property real content_width: card_width - 40
    readonly property string trackers_line: LinkDialog.removed_tracker_count + (
        Math.abs(lang - 1) < 1e-6 ? (LinkDialog.removed_tracker_count === 1 ? ReaderSecurityTexts.tracker_removed_one(lang) : ReaderSecurityTexts.tracker_removed_many(lang))
        : Math.abs(lang - 2) < 1e-6 ? ReaderSecurityTexts.tracker_removed_one(lang)
        : (LinkDialog.removed_tracker_count <= 1 ? ReaderSecurityTexts.tracker_removed_one(lang) : ReaderSecurityTexts.tracker_removed_many(lang)))
        + " " + LinkDialog.removed_trackers

    // What cleaning did: the wrappers taken off, a revealed destination,
    // the tracking parameters removed; each line only when it applies.
    Component {
        id: cleaning_summary
        Column {
            objectName: "link_cleaning_summary"
            width: root.content_width
            spacing: 4
            NoteLine {
                active: LinkDialog.unwrapped_from !== ""
                text_name: "link_unwrapped_line"
                text: ReaderSecurityTexts.unwrapped_from_label(root.lang) + LinkDialog.unwrapped_from
            }
            NoteLine {
                active: LinkDialog.link_cleaned
                text_name: "link_revealed_line"
                text: SharedTexts.destination_revealed_text(root.lang)
            }
            NoteLine {
                active: LinkDialog.removed_tracker_count > 0
                text_name: "link_trackers_line"
                text: root.trackers_line
            }
        }
    }
    // The link goes through a redirector that hides where it leads: what
    // revealing it costs, its button, why it is not offered (an account
    // connected through Google) and why the last reveal failed.
    Component {
        id: redirector_notice
        Rectangle {
            objectName: "link_redirector_notice"
            width: root.content_width
            implicitHeight: redirector_rows.implicitHeight + 24
            radius: 4
            color: Palette.colors.warning_fill
            border.width: 1
            border.color: Palette.colors.link_redirector_border
            Column {
                id: redirector_rows
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 4
                Text {
                    objectName: "link_redirector_text"
                    width: parent.width
                    text: SharedTexts.tracking_redirector_warning(root.lang)
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: Palette.colors.remote_amber_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
                NoteLine {
                    active: LinkDialog.auto_resolvable
                    text_name: "link_reveal_click_note"
                    text: SharedTexts.reveal_destination_note(root.lang)
                    color: Palette.colors.remote_amber_text
                }
                Loader {
                    active: LinkDialog.auto_resolvable
                    visible: active
                    width: parent.width
                    height: active ? 32 : 0
                    sourceComponent: Item {
                        width: redirector_rows.width
                        height: 32
                        PushButton {
                            objectName: "link_reveal_button"
                            height: 32
                            width: Math.max(Math.min(implicitWidth, redirector_rows.width), minimum_width)
                            icon: LinkDialog.link_flag ? "spinner" : "search"
                            label: ReaderSecurityTexts.reveal_destination_label(root.lang)
                            enabled: !LinkDialog.link_flag
                            onClicked: LinkDialog.reveal_destination()
                        }
                    }
                }
                NoteLine {
                    active: LinkDialog.resolution_verdict === ResolutionVerdict.GoogleAccount
                    text_name: "link_google_cleaning_note"
                    text: SharedTexts.gmail_link_cleaning_note(root.lang)
                    color: Palette.colors.remote_amber_text
                }
                NoteLine {
                    active: LinkDialog.resolve_error_code !== ""
                    text_name: "link_reveal_error"
                    // A failure on this side comes as its own text; a
                    // code of the service reads as its sentence, and
                    // "?" (an answer without a code) as no code.
                    text: LinkDialog.resolve_error_is_text ? LinkDialog.resolve_error_code
                                                           : SharedTexts.resolve_error_text(LinkDialog.resolve_error_code === "?" ? "" : LinkDialog.resolve_error_code, root.lang)
                    color: Palette.colors.danger_text
                }
            }
        }
    }
    // A line of the cleaning summary or of the redirector notice that exists
    // only while its condition holds: wrapped 12 px text as wide as its
    // column, in the notice's colour.
    component NoteLine: Loader {
        id: note_line
        property string text_name
        property string text
        property color color: Palette.colors.text_secondary
        visible: active
        width: parent.width
        // Wrapped explicitly: inside an inline component, Qt 6.4 does not
        // make an object given to a component property a component itself.
        sourceComponent: Component {
            Text {
                objectName: note_line.text_name
                width: note_line.width
                text: note_line.text
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: note_line.color
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
    // A body entry that exists only while its condition holds. The layout
    // sizes the loader and the loader its entry, so an entry gives its height
    // as its implicit height (a height of its own would be overwritten).
    component Entry: Loader {
        Layout.preferredWidth: root.content_width
        Layout.preferredHeight: item ? item.implicitHeight : 0
        visible: active
    }

    anchors.fill: parent

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.link_backdrop
        MouseArea {
            objectName: "link_dialog_backdrop"
            anchors.fill: parent
            onClicked: LinkDialog.close_link_dialog()
        }
    }
    Shadow {
        x: card.x
        y: card.y + 8
        width: card.width
        height: card.height
        radius: 12
        blur: 24
        color: Palette.colors.link_card_shadow
    }
    Rectangle {
        id: card
        objectName: "link_dialog_card"
        width: root.card_width
        height: Math.min(column.implicitHeight, root.height - 48)
        x: (root.width - width) / 2
        y: (root.height - height) / 2
        radius: 12
        color: Palette.colors.surface
        border.width: 1
        border.color: Palette.colors.border_subtle
        clip: true
        MouseArea { anchors.fill: parent }

        ColumnLayout {
            id: column
            width: parent.width
            height: parent.height
            spacing: 0
            // Header
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 49
                Layout.minimumHeight: 49
                Layout.maximumHeight: 49
                RowLayout {
                    x: 20
                    width: parent.width - 32
                    height: 49
                    spacing: 10
                    Icon {
                        objectName: "link_dialog_icon"
                        source: root.link_flagged ? "alert_triangle" : "link"
                        size: 18
                        tint: root.link_flagged ? Palette.colors.danger_icon : Palette.colors.accent_fixed
                        Layout.alignment: Qt.AlignVCenter
                        // The warning triangle or the link: the title beside
                        // it says what it means.
                        Accessible.role: Accessible.Graphic
                    }
                    Text {
                        objectName: "link_dialog_title"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        text: root.title
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: Palette.colors.text_primary
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Rectangle {
                        objectName: "link_dialog_close"
                        Layout.preferredWidth: 28
                        Layout.preferredHeight: 28
                        Layout.alignment: Qt.AlignVCenter
                        radius: 6
                        color: close_touch.containsMouse ? Palette.colors.hover_background : "transparent"
                        Accessible.role: Accessible.Button
                        Accessible.name: SharedTexts.dialog_close_label(root.lang)
                        Accessible.onPressAction: LinkDialog.close_link_dialog()
                        Icon {
                            x: 6
                            y: 6
                            source: "close"
                            size: 16
                            tint: Palette.colors.text_secondary
                            Accessible.role: Accessible.Graphic
                        }
                        MouseArea {
                            id: close_touch
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: LinkDialog.close_link_dialog()
                        }
                    }
                }
                Rectangle {
                    objectName: "header_rule"
                    y: 48
                    width: parent.width
                    height: 1
                    color: Palette.colors.border_subtle
                }
            }
            // Body
            ColumnLayout {
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 20
                Layout.bottomMargin: 20
                spacing: 12
                Entry {
                    active: root.phishing
                    sourceComponent: WarningNote {
                        objectName: "link_phishing_notice"
                        width: root.content_width
                        lead_text: ReaderSecurityTexts.phishing_prefix(root.lang)
                        first_value: LinkDialog.phishing_host
                        closing_text: ReaderSecurityTexts.phishing_suffix(root.lang)
                    }
                }
                Entry {
                    active: root.misleading
                    sourceComponent: WarningNote {
                        objectName: "link_mismatch_notice"
                        width: root.content_width
                        lead_text: ReaderSecurityTexts.mismatch_prefix(root.lang)
                        first_value: LinkDialog.shown_host
                        connector_text: ReaderSecurityTexts.mismatch_infix(root.lang)
                        second_value: LinkDialog.real_host
                        closing_text: ReaderSecurityTexts.mismatch_suffix(root.lang)
                    }
                }
                ColumnLayout {
                    Layout.preferredWidth: root.content_width
                    spacing: 4
                    Text {
                        Layout.preferredWidth: root.content_width
                        text: SharedTexts.link_leads_to_label(root.lang)
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: Palette.colors.text_secondary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Rectangle {
                        objectName: "link_address_box"
                        Layout.preferredWidth: root.content_width
                        Layout.preferredHeight: address.implicitHeight + 16
                        radius: 6
                        color: Palette.colors.subtle_background
                        border.width: 1
                        border.color: Palette.colors.border_subtle
                        Column {
                            id: address
                            x: 12
                            y: 8
                            width: parent.width - 24
                            Text {
                                objectName: "link_address_head"
                                width: parent.width
                                text: LinkDialog.link_text_head
                                textFormat: Text.PlainText
                                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                font.family: "DejaVu Sans Mono"
                                font.pixelSize: 12
                                font.weight: Font.Bold
                                color: Palette.colors.text_primary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            // The rest of the address exists only while
                            // something follows the host.
                            Loader {
                                active: LinkDialog.link_text_tail !== ""
                                visible: active
                                width: parent.width
                                sourceComponent: Text {
                                    objectName: "link_address_rest"
                                    width: address.width
                                    text: LinkDialog.link_text_tail
                                    textFormat: Text.PlainText
                                    wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                                    font.family: "DejaVu Sans Mono"
                                    font.pixelSize: 12
                                    color: Palette.colors.text_secondary
                                    Accessible.role: Accessible.StaticText
                                    Accessible.name: text
                                }
                            }
                        }
                    }
                }
                Entry {
                    active: LinkDialog.unwrapped_from !== "" || LinkDialog.link_cleaned || LinkDialog.removed_tracker_count > 0
                    sourceComponent: cleaning_summary
                }
                Entry {
                    active: LinkDialog.via_redirector && !LinkDialog.link_cleaned
                    sourceComponent: redirector_notice
                }
            }
            // Footer
            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 57
                Layout.minimumHeight: 57
                Layout.maximumHeight: 57
                Rectangle {
                    objectName: "footer_rule"
                    width: parent.width
                    height: 1
                    color: Palette.colors.border_subtle
                }
                RowLayout {
                    x: 20
                    y: 12
                    width: parent.width - 40
                    height: 32
                    spacing: 8
                    PushButton {
                        objectName: "link_open"
                        icon: "external_link"
                        label: root.link_flagged ? ReaderSecurityTexts.open_anyway_label(root.lang)
                                                 : ReaderSecurityTexts.open_label(root.lang)
                        kind: root.link_flagged ? PushButton.Plain : PushButton.Primary
                        Layout.preferredWidth: implicitWidth
                        Layout.preferredHeight: 32
                        onClicked: LinkDialog.open_link()
                    }
                    PushButton {
                        objectName: "link_copy"
                        icon: "copy"
                        label: LinkDialog.link_copied ? ReaderSecurityTexts.copied_label(root.lang)
                                                      : ReaderSecurityTexts.copy_label(root.lang)
                        Layout.preferredWidth: implicitWidth
                        Layout.preferredHeight: 32
                        onClicked: LinkDialog.copy_link()
                    }
                    Loader {
                        active: LinkDialog.link_differs
                        visible: active
                        Layout.preferredWidth: item ? item.width : 0
                        Layout.preferredHeight: 33
                        sourceComponent: Item {
                            objectName: "link_open_original"
                            width: original_label.implicitWidth
                            height: 33
                            Accessible.role: Accessible.Button
                            Accessible.name: original_label.text
                            Accessible.onPressAction: LinkDialog.open_original()
                            Text {
                                id: original_label
                                anchors.centerIn: parent
                                text: SharedTexts.open_original_label(root.lang)
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: Palette.colors.text_secondary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                            }
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: LinkDialog.open_original()
                            }
                        }
                    }
                    Item { Layout.fillWidth: true }
                    PushButton {
                        objectName: "link_cancel"
                        label: SharedTexts.dialog_cancel_label(root.lang)
                        Layout.preferredWidth: implicitWidth
                        Layout.preferredHeight: 32
                        onClicked: LinkDialog.close_link_dialog()
                    }
                }
            }
        }
    }
}
