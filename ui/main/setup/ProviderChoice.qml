// The first page: the provider sign-in buttons, then "Other address" or the
// address field, the Gmail hint and the page's notices.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: page
    required property var setup
    spacing: 8

    ProviderButton {
        objectName: "setup_google_button"
        visible: Accounts.google_offered
        width: page.width
        kind: 0
        label: SetupTexts.tr("Continuer avec ", "Continue with ", "Weiter mit ") + "Google"
        enabled: Accounts.sign_in_provider === ""
        onClicked: Accounts.google_sign_in()
    }
    ProviderButton {
        objectName: "setup_microsoft_button"
        visible: Accounts.microsoft_offered
        width: page.width
        kind: 1
        label: SetupTexts.tr("Continuer avec ", "Continue with ", "Weiter mit ") + "Microsoft"
        enabled: Accounts.sign_in_provider === ""
        onClicked: Accounts.start_oauth_sign_in("microsoft")
    }
    Loader {
        active: !page.setup.address_field_shown
        visible: active
        width: page.width
        sourceComponent: ProviderButton {
            objectName: "setup_other_address"
            width: page.width
            kind: 2
            label: SetupTexts.tr("Autre adresse", "Other address", "Andere Adresse")
            onClicked: Accounts.other_address_chosen = true
        }
    }
    Loader {
        active: page.setup.address_field_shown
        visible: active
        width: page.width
        sourceComponent: TextField {
            objectName: "setup_email_field"
            width: page.width
            label: SetupTexts.tr("Votre adresse mail", "Your email address", "Ihre E-Mail-Adresse")
            placeholder: SetupTexts.tr("prenom@exemple.fr", "name@example.com", "name@beispiel.de")
            autofocus: true
            enabled: !page.setup.account_test_running
            text: page.setup.setup_email
            onEdited: (t) => page.setup.set_window("setup_email", t)
            onAccepted: if (page.setup.grapheme_count(page.setup.setup_email) >= 4) Accounts.submit_address()
        }
    }
    Loader {
        active: page.setup.address_field_shown && Accounts.app_password_mode
        visible: active
        width: page.width
        sourceComponent: HintText {
            width: page.width
            font_size: 12.5
            color: Palette.colors.text_secondary
            text: SetupTexts.tr("Saisissez votre adresse Gmail : le mot de passe d'application vient à l'étape suivante.",
                                "Enter your Gmail address: the app password comes in the next step.",
                                "Geben Sie Ihre Gmail-Adresse ein: Das App-Passwort folgt im nächsten Schritt.")
        }
    }
    SetupNotices { setup: page.setup; width: page.width }
}
