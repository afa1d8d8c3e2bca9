// Tour step 1: the privacy protections (images, trackers, links) and a
// word on KelvPass.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    objectName: "tour_privacy_page"
    spacing: 16

    TourCardHeader {
        width: root.width
        height: 44
        icon: "shield_check"
        accent: true
        title: DesktopTexts.tour_privacy_title(Language.language)
    }
    Column {
        objectName: "tour_feature_rows"
        width: root.width
        spacing: 12
        TourFeatureRow {
            width: root.width
            icon: "image_off"
            title: DesktopTexts.tour_images_title(Language.language)
            description: DesktopTexts.tour_images_text(Language.language)
        }
        TourFeatureRow {
            width: root.width
            icon: "eye_off"
            title: DesktopTexts.tour_trackers_title(Language.language)
            description: DesktopTexts.tour_trackers_text(Language.language)
        }
        TourFeatureRow {
            width: root.width
            icon: "link_off"
            title: DesktopTexts.tour_links_title(Language.language)
            description: DesktopTexts.tour_links_text(Language.language)
        }
    }
    Rectangle {
        objectName: "tour_note_box"
        width: root.width
        height: note.implicitHeight + 24
        radius: 12
        color: Palette.colors.subtle_background
        HintText {
            id: note
            objectName: "tour_note"
            x: 12
            y: 12
            width: Math.max(0, root.width - 24)
            font_size: 13
            color: Palette.colors.text_secondary
            text: DesktopTexts.tour_note_lead(Language.language) + DesktopTexts.kelvpass_name(Language.language)
                  + DesktopTexts.tour_note_tail(Language.language)
        }
    }
}
