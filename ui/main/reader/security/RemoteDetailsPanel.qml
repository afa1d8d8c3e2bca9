// The lower part of the remote-content banner: what the sender could
// learn, the trackers blocked and recognised, what a tracking pixel is,
// and the offer to show remote content always for the sender's domain.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Rectangle {
    id: root
    // The banner's record (RemoteContentState fields).
    property var info
    signal always_for_domain()

    readonly property real lang: Language.language
    readonly property int status: info ? info.status : 0
    readonly property string explanation: info ? SharedTexts.remote_images_explanation(info.status, info.tracker_services, info.tracker_count, info.gmail_via_google, lang) : ""
    readonly property string trackers_text: info ? SharedTexts.remote_tracker_count_text(info.status, info.tracker_count, info.gmail_via_google, lang) : ""
    readonly property real content_width: width - 24

    color: Palette.colors.subtle_background
    implicitHeight: rows.implicitHeight + 20

    // As wide as the row, or as its longest word when that is wider: a
    // word is never broken inside.
    component RemoteDetailsText: BannerText {
        id: details_text
        readonly property real wanted_width: Math.max(root.content_width, longest_word())
        width: wanted_width
        function longest_word() {
            let widest = 0
            for (const word of details_text.text.split(/\s+/))
                widest = Math.max(widest, Math.ceil(word_metrics.advanceWidth(word)))
            return widest
        }
        FontMetrics {
            id: word_metrics
            font: details_text.font
        }
    }
    component RemoteExplanationRow: RemoteDetailsText { objectName: "remote_explanation_row"; text: root.explanation }
    component GmailNoteRow: RemoteDetailsText {
        objectName: "remote_gmail_row"
        text: SharedTexts.gmail_images_note(root.lang)
    }
    component TrackersBlockedRow: RemoteDetailsText {
        objectName: "remote_trackers_row"
        text: root.trackers_text
        // Set apart by its colour alone: the rows share one size and weight.
        text_color: Palette.colors.text_primary
    }
    component RecognisedServicesRow: RemoteDetailsText {
        objectName: "remote_services_row"
        text: ReaderSecurityTexts.services_recognised_label(root.lang) + root.info.tracker_services
    }
    component TrackingPixelRow: RemoteDetailsText {
        objectName: "remote_pixel_row"
        text: root.info && root.info.gmail_via_google ? ReaderSecurityTexts.tracking_pixel_gmail_note(root.lang)
                                           : ReaderSecurityTexts.tracking_pixel_note(root.lang)
    }
    // Remote content always shown for the sender's domain.
    component AlwaysForDomainAction: BannerActionButton {
        objectName: "remote_always_for_domain"
        label: ReaderSecurityTexts.always_for_label(root.lang) + (root.info ? root.info.sender_domain : "")
        width: implicitWidth
        height: 28
        onClicked: root.always_for_domain()
    }

    // A row that exists only while it has something to say.
    component Row: Loader {
        readonly property real row_width: item && item.wanted_width !== undefined ? item.wanted_width : root.content_width
        Layout.preferredWidth: row_width
        Layout.maximumWidth: row_width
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
            sourceComponent: RemoteExplanationRow {}
        }
        Row {
            active: root.status === 1 && root.info.gmail_via_google
            sourceComponent: GmailNoteRow {}
        }
        Row {
            active: root.trackers_text !== ""
            sourceComponent: TrackersBlockedRow {}
        }
        Row {
            active: root.trackers_text !== "" && root.info.tracker_services !== ""
            sourceComponent: RecognisedServicesRow {}
        }
        Row {
            active: root.trackers_text !== ""
            sourceComponent: TrackingPixelRow {}
        }
        Row {
            active: root.status === 1 && root.info.sender_domain !== ""
            Layout.preferredHeight: 28
            sourceComponent: Item {
                height: 28
                AlwaysForDomainAction {}
            }
        }
    }
}
