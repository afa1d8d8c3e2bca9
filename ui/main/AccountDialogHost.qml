// Hosts the account setup over the whole window: a dimmed backdrop and,
// centred on it, the setup's card with its shadow. In the first-run setup
// of a wide window the setup's brand panel fills the left part and the
// card sits on an opaque page to its right, without shadow or dimming.
// Each time it is created it puts the setup flow back to its first step;
// its close action empties the typed password and removes the panel. The
// window's accounts-page flag follows into the panel: when the handlers
// ask for that page the panel shows its server form. The host takes the
// keyboard as it opens (unless a field of the view already did): Escape
// counts as a click beside the card, and no key typed in it reaches the
// window behind.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

ModalScope {
    id: host
    objectName: "account_panel_host"
    property Component panel: null
    property Component brand: null
    property bool accounts_page_open: false
    onAccounts_page_openChanged: if (accounts_page_open && panel_slot.item && panel_slot.item.show_server_form)
                                     panel_slot.item.show_server_form()
    readonly property bool wide_layout: brand !== null && K.Accounts.setup_first_address && width >= 880
    readonly property real brand_width: wide_layout ? Math.min(width * 0.44, 560) : 0
    readonly property real content_width: width - brand_width
    readonly property real card_width: Math.min(content_width - 32, 460)
    // The view's heading, page and buttons with the card's padding of 20;
    // a taller page scrolls inside the view.
    readonly property real card_height: Math.min(height - 32, (panel_slot.item ? panel_slot.item.implicitHeight : 0) + 40)
    signal close_requested()
    signal submit_requested()

    // The panel's own flags are its business; the host only restarts the
    // flow and says whether this is the first address.
    Component.onCompleted: {
        K.Accounts.setup_first_address = !K.Accounts.accounts || K.Accounts.accounts.count === 0
        K.Accounts.setup_step = K.SetupStep.Address
        K.Accounts.oauth_state = K.OauthState.None
    }
    onEscape_pressed: if (panel_slot.item && panel_slot.item.backdrop_clicked) panel_slot.item.backdrop_clicked()

    Loader {
        objectName: "account_panel_brand_slot"
        active: host.wide_layout
        width: host.brand_width
        height: host.height
        sourceComponent: host.brand
    }

    Rectangle {
        id: area
        objectName: "account_panel_area"
        x: host.brand_width
        width: host.content_width
        height: host.height
        color: host.wide_layout ? K.Palette.colors.surface : "transparent"

        Rectangle {
            objectName: "account_panel_backdrop"
            anchors.fill: parent
            color: host.wide_layout ? "transparent" : K.Palette.colors.setup_backdrop
            // The view decides whether a click beside its card closes it;
            // nothing reaches the window below.
            MouseArea {
                anchors.fill: parent
                onClicked: if (panel_slot.item && panel_slot.item.backdrop_clicked) panel_slot.item.backdrop_clicked()
            }
        }

        K.Shadow {
            objectName: "account_panel_shadow"
            visible: !host.wide_layout
            x: card.x
            y: card.y + 8
            width: card.width
            height: card.height
            radius: 14
            blur: host.wide_layout ? 0 : 24
            color: host.wide_layout ? "transparent" : K.Palette.colors.dialog_shadow
        }

        Rectangle {
            id: card
            objectName: "account_panel_card"
            width: host.card_width
            height: host.card_height
            x: (host.content_width - width) / 2
            y: (host.height - height) / 2
            radius: 14
            color: K.Palette.colors.surface
            // Clicks on the card never reach the backdrop.
            MouseArea { anchors.fill: parent }

            Loader {
                id: panel_slot
                objectName: "account_panel_slot"
                x: 20
                y: 20
                width: Math.max(0, card.width - 40)
                height: Math.max(0, card.height - 40)
                sourceComponent: host.panel
                onLoaded: if (item.content_width !== undefined) item.content_width = Qt.binding(() => host.content_width)
            }
            Connections {
                target: panel_slot.item
                ignoreUnknownSignals: true
                function onClose() { host.close_requested() }
                function onSubmit_password() { host.submit_requested() }
            }
        }
    }
}
