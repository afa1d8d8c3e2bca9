// Title block of a full-page view: a heavy title and, while not empty, a
// smaller subtitle under it (`description` is the subtitle's other name).
// A page that lays the heading out beside other content asks
// page_heading_height_for_width() how tall it would be at another width.
import Kelvaran.Globals
import QtQuick

Column {
    id: root
    property string title: ""
    property string subtitle: ""
    property alias description: root.subtitle

    // Both texts wrapped at w, 3 px apart when the subtitle is shown: the
    // height the heading takes at that width. Measured on hidden copies, so
    // the heading itself keeps its layout.
    function page_heading_height_for_width(w) {
        title_probe.width = Math.max(0, w)
        let h = title_probe.implicitHeight
        if (root.subtitle !== "") {
            subtitle_probe.width = Math.max(0, w)
            h += root.spacing + subtitle_probe.implicitHeight
        }
        return h
    }

    component TitleText: Text {
        textFormat: Text.PlainText
        text: root.title
        wrapMode: Text.WordWrap
        font.pixelSize: 20
        font.weight: Font.ExtraBold
        font.letterSpacing: -0.2
        color: Palette.colors.text_primary
    }
    component PageHeadingSubtitle: Text {
        textFormat: Text.PlainText
        text: root.subtitle
        wrapMode: Text.WordWrap
        font.pixelSize: 14
        color: Palette.colors.text_secondary
    }

    spacing: 3
    TitleText {
        width: root.width
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Loader {
        active: root.subtitle !== ""
        visible: active
        width: root.width
        sourceComponent: PageHeadingSubtitle {
            width: root.width
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
    }
    // Hidden measuring copies: a column leaves out invisible children.
    TitleText {
        id: title_probe
        visible: false
        Accessible.ignored: true
    }
    PageHeadingSubtitle {
        id: subtitle_probe
        visible: false
        Accessible.ignored: true
    }
}
