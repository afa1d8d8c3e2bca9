// The account setup: the page heading, one page chosen from the `Accounts`
// step and sign-in state, and the two action buttons. It fills the account
// panel host's card; a page taller than the card scrolls between the
// heading and the buttons, which stay in place. The setup fields live on
// the main window (reached through `Window.window`) and in the `Accounts`
// global.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick
import QtQuick.Window

Item {
    id: view
    objectName: "account_setup_view"
    width: parent ? parent.width : 420
    implicitHeight: heading.implicitHeight + 14 + pages.implicitHeight + 14 + actions.implicitHeight
    // Hides the view (the host empties the typed password).
    signal close()
    // Runs the account test and save of the logic.
    signal submit_password()
    // The width of the setup area around the card, set by the host.
    property real content_width: width + 72

    readonly property var win: Window.window
    readonly property bool account_test_running: win ? win.setup_busy === true : false
    readonly property int setup_page: Accounts.setup_step === SetupStep.Added ? 5
        : Accounts.setup_step === SetupStep.OrganisationRefused ? 4
        : Accounts.setup_step === SetupStep.BrowserSignIn && Accounts.oauth_state === OauthState.None ? 2
        : Accounts.oauth_state === OauthState.None ? (Accounts.setup_step === SetupStep.Password ? 1 : 0)
        : 3
    readonly property bool address_field_shown: Accounts.other_address_chosen ? true
        : Accounts.google_offered ? false : !Accounts.microsoft_offered
    readonly property bool google_app_password: Accounts.app_password_mode && Accounts.oauth_provider === "google"
    readonly property string setup_email: win ? win.setup_email : ""
    readonly property string setup_password: win ? win.setup_password : ""
    // The column every page is laid out in: 10 narrower than the card's
    // content, min(W - 32, 460) - 50 for a setup area W wide, centred.
    readonly property real page_width: Math.max(width - 10, 0)
    readonly property real page_x: (width - page_width) / 2

    readonly property string title: setup_page === 1 ? SharedTexts.password_field_label(Language.language)
        : setup_page === 4 ? SetupTexts.tr("Votre établissement doit autoriser Kelvaran.",
                                           "Your organization must allow Kelvaran.",
                                           "Ihre Einrichtung muss Kelvaran zulassen.")
        : setup_page === 5 ? SetupTexts.tr("Adresse ajoutée", "Address added", "Adresse hinzugefügt")
        : Accounts.setup_first_address ? SharedTexts.add_email_address_title(Language.language)
        : SetupTexts.tr("Ajouter une adresse", "Add an address", "Adresse hinzufügen")
    readonly property string subtitle: setup_page === 0
        ? SharedTexts.connects_to_mailbox_text(Language.language)
        : setup_page === 1 ? setup_email
        : setup_page === 4 ? SetupTexts.tr("Les comptes Microsoft professionnels ou scolaires ne sont pas encore pris en charge.",
                                           "Work or school Microsoft accounts are not supported yet.",
                                           "Geschäfts- oder Schulkonten von Microsoft werden noch nicht unterstützt.")
        : ""
    readonly property string primary_text: setup_page === 0 ? (address_field_shown ? SetupTexts.tr("Continuer", "Continue", "Weiter") : "")
        : setup_page === 1 ? (account_test_running ? SetupTexts.tr("Connexion…", "Connecting…", "Verbindung…")
                                                   : SetupTexts.tr("Se connecter", "Sign in", "Anmelden"))
        : setup_page === 4 ? SetupTexts.tr("Essayer une autre adresse", "Try another address", "Andere Adresse versuchen")
        : setup_page === 5 ? SetupTexts.tr("Continuer", "Continue", "Weiter")
        : ""
    readonly property bool primary_enabled: setup_page === 0 ? grapheme_count(setup_email) >= 4
        : setup_page === 1 ? !account_test_running && setup_password !== ""
        : true
    readonly property string secondary_text: setup_page === 1 ? SharedTexts.back_label(Language.language)
        : setup_page === 3 && Accounts.sign_in_provider === "" ? SharedTexts.back_label(Language.language)
        : setup_page === 5 ? ""
        : SharedTexts.setup_cancel_label(Language.language)

    // User-perceived characters (grapheme clusters): a letter with its
    // combining marks, an emoji sequence or a flag counts once.
    function grapheme_count(text) { return Fonts.grapheme_count(text) }
    function set_window(name, value) { if (win) win[name] = value }
    // The handlers ask for the servers page (servers only estimated, a
    // server field refused): the manual server form opens.
    function show_server_form() { set_window("setup_server_form_open", true) }
    // The detection's ids and codes as texts of the window's language.
    function autoconfig_source_label(id) { return SetupTexts.autoconfig_source_label(id) }
    function provider_kind_label(id) { return SetupTexts.provider_kind_label(id) }
    function security_label(code) { return SetupTexts.security_label(code) }
    function request_close() {
        if (Accounts.setup_step === SetupStep.BrowserSignIn) Accounts.setup_cancel_sign_in()
        view.close()
    }
    // A click beside the card closes the view on the first two pages only,
    // and never while the account test runs.
    function backdrop_clicked() {
        if (account_test_running) return
        if (setup_page === 0 || setup_page === 1) request_close()
    }
    function primary_clicked() {
        if (setup_page === 1) view.submit_password()
        else if (setup_page === 4) { Accounts.setup_step = SetupStep.Address; Accounts.other_address_chosen = true }
        else if (setup_page === 5) Accounts.setup_finish()
        else Accounts.submit_address()
    }
    function secondary_clicked() {
        if (setup_page === 1) { Accounts.setup_step = SetupStep.Address; set_window("setup_password", "") }
        else if (setup_page === 2 || setup_page === 3) Accounts.setup_cancel_sign_in()
        else request_close()
    }

    Component.onCompleted: {
        Accounts.setup_first_address = !win || !win.accounts || win.accounts.count === 0
        Accounts.setup_step = SetupStep.Address
        Accounts.password_shown = false
        Accounts.other_address_chosen = false
        Accounts.allow_invalid_certs = false
        Accounts.remember_password = true
        Accounts.oauth_state = OauthState.None
        Accounts.invitation_details_open = false
        Accounts.app_password_mode = false
        Accounts.learn_more_open = false
        Accounts.detection_details_open = false
        Accounts.detection_log_open = false
        if (setup_email !== "") Accounts.other_address_chosen = true
    }

    PageHeading {
        id: heading
        objectName: "setup_heading"
        width: view.width
        title: view.title
        subtitle: view.subtitle
    }

    Flickable {
        id: scroller
        objectName: "setup_page_scroll"
        y: heading.height + 14
        width: view.width
        height: Math.max(50, view.height - heading.height - actions.height - 28)
        contentWidth: width
        contentHeight: pages.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Column {
            id: pages
            objectName: "setup_pages"
            width: view.width
            spacing: 12
            Loader {
                objectName: "setup_page_0"
                active: view.setup_page === 0
                visible: active
                x: view.page_x
                width: view.page_width
                sourceComponent: ProviderChoice { setup: view }
            }
            Loader {
                objectName: "setup_page_1"
                active: view.setup_page === 1
                visible: active
                x: view.page_x
                width: view.page_width
                sourceComponent: PasswordStep { setup: view }
            }
            Loader {
                objectName: "setup_page_2"
                active: view.setup_page === 2
                visible: active
                x: view.page_x
                width: view.page_width
                sourceComponent: BrowserSignInPanel { setup: view }
            }
            Loader {
                objectName: "setup_page_3"
                active: view.setup_page === 3
                visible: active
                x: view.page_x
                width: view.page_width
                sourceComponent: GoogleRetryPanel { setup: view }
            }
            // The address-added page: enabling secure transfers for the new
            // address, once the handlers installed the panel on the window.
            Loader {
                objectName: "setup_enable_panel"
                active: view.setup_page === 5 && !!view.win && !!view.win.transfer_enable_view
                visible: active
                x: view.page_x
                width: view.page_width
                sourceComponent: view.win ? view.win.transfer_enable_view : null
                onLoaded: item.host_width = Qt.binding(() => view.content_width)
            }
        }
    }
    // The bar stands in the card's right padding, beside the page: drawn
    // over the page it would hide the right border of its fields.
    ThinScrollBar {
        objectName: "setup_page_scroll_bar"
        view: scroller
        x: scroller.width + 7
    }

    ActionRow {
        id: actions
        objectName: "setup_actions"
        y: view.height - height
        width: view.width
        primary_text: view.primary_text
        primary_enabled: view.primary_enabled
        secondary_text: view.secondary_text
        secondary_enabled: !view.account_test_running
        onPrimary_clicked: view.primary_clicked()
        onSecondary_clicked: view.secondary_clicked()
    }
}
