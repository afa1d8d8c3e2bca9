// The lower part of the remote-content banner: what the sender could
// learn, the trackers blocked and recognised, what a tracking pixel is,
// and the offer to show remote content always for the sender's domain.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: root
    // The banner's record (RemoteContentInfo fields).
    property var info
    signal always_for_domain()

    readonly property real lang: Language.language
    readonly property int status: info ? info.state : 0
    readonly property string explanation: info ? SharedTexts.remote_images_explanation(info.state, info.services_text, info.tracker_count, info.via_google, lang) : ""
    readonly property string trackers_text: info ? SharedTexts.remote_tracker_count_text(info.state, info.tracker_count, info.via_google, lang) : ""
    readonly property real content_width: width - 24

    color: Palette.colors.subtle_background
    implicitHeight: rows.implicitHeight + 20

    component DetailText: BannerText {
        width: root.content_width
    }

    // A row that exists only while it has something to say.
    component Row: Loader {
        Layout.preferredWidth: root.content_width
        Layout.maximumWidth: root.content_width
        visible: active
    }

    ColumnLayout {
        id: rows
        x: 12
        y: 10
        width: root.content_width
        spacing: 6
        Row {
            active: root.explanation !== ""
            sourceComponent: DetailText { objectName: "remote_explanation_row"; text: root.explanation }
        }
        Row {
            active: root.status === 1 && root.info.via_google
            sourceComponent: DetailText {
                objectName: "remote_gmail_row"
                text: SharedTexts.gmail_images_note(root.lang)
            }
        }
        Row {
            active: root.trackers_text !== ""
            sourceComponent: DetailText {
                objectName: "remote_trackers_row"
                text: root.trackers_text
                text_color: Palette.colors.text_primary
            }
        }
        Row {
            active: root.trackers_text !== "" && root.info.services_text !== ""
            sourceComponent: DetailText {
                objectName: "remote_services_row"
                text: ReaderSecurityTexts.services_recognised_label(root.lang) + root.info.services_text
            }
        }
        Row {
            active: root.trackers_text !== ""
            sourceComponent: DetailText {
                objectName: "remote_pixel_row"
                text: root.info && root.info.via_google ? ReaderSecurityTexts.tracking_pixel_gmail_note(root.lang)
                                                   : ReaderSecurityTexts.tracking_pixel_note(root.lang)
            }
        }
        Row {
            active: root.status === 1 && root.info.sender_domain !== ""
            Layout.preferredHeight: 28
            sourceComponent: Item {
                height: 28
                BannerActionButton {
                    objectName: "remote_always_for_domain"
                    label: ReaderSecurityTexts.always_for_label(root.lang) + (root.info ? root.info.sender_domain : "")
                    width: implicitWidth
                    height: 28
                    onClicked: root.always_for_domain()
                }
            }
        }
    }
}
