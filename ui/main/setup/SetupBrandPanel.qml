// The dark panel with the product's mark, name and headline on the left of
// the first-run setup when the window is wide. Decorative: no actions.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Rectangle {
    id: panel
    objectName: "setup_brand_panel"
    // The navigation's own dark colours, in both themes.
    color: Palette.colors.navigation_background
    clip: true

    Item {
        id: content
        x: 48
        y: 48
        width: Math.max(0, panel.width - 96)
        height: Math.max(0, panel.height - 96)

        Row {
            id: top_row
            objectName: "setup_brand_top"
            width: content.width
            height: 36
            spacing: 12
            Rectangle {
                objectName: "setup_brand_tile"
                width: 36
                height: 36
                radius: 8
                color: Palette.colors.navigation_text
                // The product's logo, a 64-px picture drawn smaller.
                Image {
                    objectName: "setup_brand_logo"
                    x: 4
                    y: 4
                    width: 28
                    height: 28
                    source: "qrc:/kelvaran/setup/logo_64.png"
                    sourceSize.width: 64
                    sourceSize.height: 64
                    fillMode: Image.PreserveAspectFit
                    smooth: true
                    mipmap: true
                    Accessible.ignored: true
                }
            }
            Text {
                objectName: "setup_brand_name"
                width: Math.max(0, top_row.width - 48)
                height: 36
                text: "Kelvaran"
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                font.pointSize: 20 * 0.75
                font.weight: Font.ExtraBold
                color: Palette.colors.navigation_text
                Accessible.ignored: true
            }
        }
        // The headline centred in the room left under the top row.
        Item {
            id: block
            y: top_row.height + 12
            width: content.width
            height: content.height - y
            Text {
                objectName: "setup_brand_tagline"
                width: block.width
                y: (block.height - height) / 2
                text: SharedTexts.no_tracking_text(Language.language)
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.family: "Newsreader"
                font.pointSize: 40 * 0.75
                font.weight: Font.Medium
                color: Palette.colors.navigation_text
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }
}
