// Under the header of an offer whose date has passed: the expiry text in
// a grey chip with a clock, then "Archive" and "Delete" when offered.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Row {
    id: root
    objectName: "expired_offer_row"
    property string text: ""
    property bool show_archive: false
    property bool show_trash: false
    readonly property int lang: K.Language.language
    spacing: 6
    height: 24

    Item {
        objectName: "expired_offer_chip"
        width: chip_text.implicitWidth + 31
        height: 24
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: K.Palette.colors.subtle_background
        }
        Icon {
            x: 8
            y: 6.5
            size: 11
            source: "clock"
            tint: K.Palette.colors.text_secondary
            Accessible.ignored: true
        }
        Text {
            id: chip_text
            x: 23
            height: 24
            verticalAlignment: Text.AlignVCenter
            text: root.text
            textFormat: Text.PlainText
            font.pointSize: 11.5 * 0.75
            color: K.Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    Loader {
        active: root.show_archive
        visible: active
        sourceComponent: OfferActionPill {
            objectName: "expired_offer_archive"
            icon: "archive"
            text: K.SharedTexts.reader_archive_label(root.lang)
            onClicked: K.Reader.expired_offers_action("archive")
        }
    }
    Loader {
        active: root.show_trash
        visible: active
        sourceComponent: OfferActionPill {
            objectName: "expired_offer_trash"
            icon: "trash"
            text: K.SharedTexts.delete_label(root.lang)
            onClicked: K.Reader.expired_offers_action("trash")
        }
    }
}
