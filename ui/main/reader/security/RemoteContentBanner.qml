// The strip above a message body that says what happened to its remote
// content (hidden, turned off, never loaded, failed, loaded through the
// proxy or directly) and offers the matching actions; its details explain
// what the sender can see. It holds no state: everything comes from the
// entry's record, and each action is reported for the message card to
// pass on with the entry's index.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    // The reader entry's remote-content record (RemoteContentState fields).
    property var info
    // What the user asked of the banner: the message passes each on to
    // the reader with its entry index.
    signal toggle_details()
    signal show_images()
    signal load_directly()
    signal always_for_domain()

    readonly property real lang: Language.language
    readonly property int status: info ? Math.round(info.status) : 0
    // 0 neutral, 1 blue, 2 amber.
    readonly property int tone: status === 1 || status === 7 ? 1 : (status >= 3 && status <= 6 ? 2 : 0)
    readonly property string status_text: info ? SharedTexts.remote_images_status(info.status, info.failure_reason, info.tracker_count, info.gmail_via_google, info.proxy_quota_reached, lang) : ""
    readonly property string explanation: info ? SharedTexts.remote_images_explanation(info.status, info.tracker_services, info.tracker_count, info.gmail_via_google, lang) : ""
    readonly property string trackers_text: info ? SharedTexts.remote_tracker_count_text(info.status, info.tracker_count, info.gmail_via_google, lang) : ""
    readonly property bool has_details: explanation !== "" || trackers_text !== ""
                                        || (status === 1 && (info.sender_domain !== "" || info.gmail_via_google))
    readonly property bool details_open: info ? info.details_open : false
    readonly property color ink: tone === 1 ? Palette.colors.text_primary
                                 : tone === 2 ? Palette.colors.remote_amber_text : Palette.colors.text_secondary
    readonly property color icon_tint: tone === 1 ? Palette.colors.remote_blue_icon
                                       : tone === 2 ? Palette.colors.remote_amber_icon : Palette.colors.text_secondary

    implicitHeight: header.height + (panel_loader.active ? panel_loader.height : 0)

    // The chevron after the status text while there are details: down, or
    // up while they are open.
    component RemoteDetailsChevron: Icon {
        objectName: "remote_details_chevron"
        source: "chevron_down"
        size: 13
        tint: Palette.colors.text_secondary
        rotation: root.details_open ? 180 : 0
        Accessible.ignored: true
    }
    // The header's actions: hidden images shown, or a proxy that failed
    // bypassed for this message.
    component ShowImagesAction: BannerActionButton {
        objectName: "remote_show_images"
        label: ReaderSecurityTexts.show_images_label(root.lang)
        onClicked: root.show_images()
    }
    component LoadDirectlyAction: BannerActionButton {
        objectName: "remote_load_directly"
        label: ReaderSecurityTexts.load_directly_label(root.lang)
        onClicked: root.load_directly()
    }

    Rectangle {
        id: header
        objectName: "remote_banner_header"
        width: root.width
        // The row with its 4 px above and below, and one more pixel.
        height: row.implicitHeight + 8 + 1
        radius: 4
        color: root.tone === 1 ? Palette.colors.remote_blue_background
               : root.tone === 2 ? Palette.colors.warning_fill : Palette.colors.subtle_background
        RowLayout {
            id: row
            x: 12
            y: 4
            width: root.width - 24
            spacing: 8
            Icon {
                source: root.tone === 2 ? "image_off" : "shield_check"
                size: 14
                tint: root.icon_tint
                Layout.alignment: Qt.AlignVCenter
                Accessible.ignored: true
            }
            Text {
                id: status_label
                objectName: "remote_status_text"
                Layout.fillWidth: true
                Layout.minimumHeight: 28
                Layout.alignment: Qt.AlignVCenter
                text: root.status_text
                textFormat: Text.PlainText
                font.pointSize: 12.5 * 0.75
                font.weight: Font.DemiBold
                color: root.ink
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
                Accessible.role: Accessible.Button
                Accessible.name: text
                Accessible.description: ReaderSecurityTexts.show_details_label(root.lang)
                Accessible.onPressAction: if (root.has_details) root.toggle_details()
                MouseArea {
                    anchors.fill: parent
                    enabled: root.has_details
                    cursorShape: root.has_details ? Qt.PointingHandCursor : Qt.ArrowCursor
                    onClicked: root.toggle_details()
                }
            }
            Loader {
                active: root.has_details
                visible: active
                Layout.preferredWidth: 13
                Layout.preferredHeight: 13
                Layout.alignment: Qt.AlignVCenter
                sourceComponent: RemoteDetailsChevron {}
            }
            Loader {
                active: root.status === 1
                visible: active
                Layout.preferredWidth: item ? item.implicitWidth : 0
                Layout.preferredHeight: 28
                sourceComponent: ShowImagesAction {}
            }
            Loader {
                active: root.status === 5
                visible: active
                Layout.preferredWidth: item ? item.implicitWidth : 0
                Layout.preferredHeight: 28
                sourceComponent: LoadDirectlyAction {}
            }
        }
    }
    Loader {
        id: panel_loader
        y: header.height
        width: root.width
        active: root.details_open && root.has_details
        sourceComponent: RemoteDetailsPanel {
            objectName: "remote_details_panel"
            width: root.width
            height: implicitHeight + 20
            info: root.info
            onAlways_for_domain: root.always_for_domain()
        }
    }
}
