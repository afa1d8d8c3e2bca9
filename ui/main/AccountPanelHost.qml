// Hosts the account-setup panel over the whole window. Each time it is
// created it puts the setup flow back to its first step; its close action
// empties the typed password and removes the panel.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Rectangle {
    id: host
    objectName: "account_panel_host"
    property Component panel: null
    // The first-run setup in a wide window shows the setup's brand panel on
    // the left and centres the card in the room to its right.
    property Component brand: null
    readonly property bool wide_layout: brand !== null && K.Accounts.setup_first_run && width >= 880
    readonly property real brand_width: wide_layout ? Math.min(width * 0.44, 560) : 0
    signal close_requested()
    signal submit_requested()
    // Over the whole window in the wide first-run layout, a veil otherwise.
    color: wide_layout ? K.Palette.colors.window_background : K.Palette.colors.shadow

    function tr(fr, en, de) {
        const n = K.Language.language
        if (Math.abs(n - 1) < 1e-6) return en
        if (Math.abs(n - 2) < 1e-6) return de
        return fr
    }

    // The panel's own flags are its business; the host only restarts the
    // flow and says whether this is the first address.
    Component.onCompleted: {
        K.Accounts.setup_first_run = !K.Accounts.accounts || K.Accounts.accounts.count === 0
        K.Accounts.setup_step = 0
        K.Accounts.oauth_state = 0
    }

    // Clicks outside the card do not reach the window below.
    MouseArea { anchors.fill: parent }

    Loader {
        objectName: "account_panel_brand_slot"
        active: host.wide_layout
        width: host.brand_width
        height: host.height
        sourceComponent: host.brand
    }

    Rectangle {
        id: card
        objectName: "account_panel_card"
        width: Math.min(host.width - 32, 460)
        height: Math.min(host.height - 48, content.implicitHeight + 40)
        x: host.brand_width + (host.width - host.brand_width - width) / 2
        y: Math.max(24, (host.height - height) / 2)
        radius: 14
        color: K.Palette.colors.surface
        border.width: 1
        border.color: K.Palette.colors.border_subtle
        clip: true

        Flickable {
            anchors.fill: parent
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            anchors.topMargin: 20
            contentWidth: width
            contentHeight: content.implicitHeight
            Column {
                id: content
                width: parent.width
                spacing: 16
                Row {
                    spacing: 10
                    Icon { size: 30; name: "mail"; tint: K.Palette.colors.accent }
                    Text {
                        text: "Kelvaran"
                        textFormat: Text.PlainText
                        font.family: "Newsreader"
                        font.pixelSize: 22
                        font.weight: 600
                        color: K.Palette.colors.text_primary
                    }
                }
                Loader {
                    objectName: "account_panel_slot"
                    width: parent.width
                    sourceComponent: host.panel
                }
                PushButton {
                    objectName: "account_panel_close"
                    kind: PushButton.Neutral
                    label: host.tr("Fermer", "Close", "Schließen")
                    onClicked: host.close_requested()
                }
            }
        }
    }
}
