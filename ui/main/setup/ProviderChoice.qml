// The first page: the provider sign-in buttons, then "Other address" or the
// address field, the Gmail hint and the page's notices.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: page
    required property var setup
    spacing: 8

    // What the client does with the user's mail, in three points (each a
    // privacy point: an icon and one sentence), rebuilt in the other
    // language when it changes.
    readonly property var privacy_points: [
        { icon: "image_off", text: SetupTexts.tr("Les images distantes restent bloquées tant que vous ne les demandez pas.",
                                                 "Remote images stay blocked until you ask for them.",
                                                 "Externe Bilder bleiben blockiert, bis Sie sie anfordern.") },
        { icon: "eye_off", text: SetupTexts.tr("Les pixels espions des newsletters sont repérés et signalés.",
                                               "Newsletter tracking pixels are spotted and flagged.",
                                               "Tracking-Pixel in Newslettern werden erkannt und gemeldet.") },
        { icon: "key", text: SetupTexts.tr("Vos mots de passe restent dans le trousseau de cet appareil.",
                                           "Your passwords stay in this device's keychain.",
                                           "Ihre Passwörter bleiben im Schlüsselbund dieses Geräts.") }
    ]
    component PrivacyPointRow: StatusLine {
        required property var modelData
        required property int index
        objectName: "privacy_point_" + index
        width: parent ? parent.width : 0
        icon: modelData.icon
        text: modelData.text
        icon_color: Palette.colors.privacy_point_icon
    }

    // The card under the "Learn more" button: the privacy points on the
    // soft surface, rebuilt each time it opens.
    component LearnMoreCard: SetupCard {
        objectName: "setup_learn_more_card"
        width: page.width
        Column {
            width: parent.width
            spacing: 8
            Repeater {
                model: page.privacy_points
                delegate: PrivacyPointRow {}
            }
        }
    }

    Item {
        width: page.width
        height: 28
        Rectangle {
            objectName: "setup_learn_more"
            x: Math.max(page.width - 28, 0)
            width: 28
            height: 28
            radius: 8
            color: learn_touch.containsMouse ? Palette.colors.hover_background : "transparent"
            Accessible.role: Accessible.Button
            Accessible.name: SetupTexts.tr("En savoir plus", "Learn more", "Mehr erfahren")
            // The button opens and closes the card under it; Qt 6.4 has no
            // expanded state, so the open card is reported as checked.
            Accessible.checkable: true
            Accessible.checked: Accounts.learn_more_open
            Accessible.onPressAction: Accounts.learn_more_open = !Accounts.learn_more_open
            Icon {
                x: 5
                y: 5
                size: 18
                source: "help_circle"
                tint: Palette.colors.text_muted
                Accessible.ignored: true
            }
            MouseArea {
                id: learn_touch
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: Accounts.learn_more_open = !Accounts.learn_more_open
            }
        }
    }
    Loader {
        active: Accounts.learn_more_open
        visible: active
        width: page.width
        sourceComponent: LearnMoreCard {}
    }
    Loader {
        active: Accounts.google_offered
        visible: active
        width: page.width
        sourceComponent: ProviderButton {
            objectName: "setup_google_button"
            width: page.width
            kind: 0
            label: "Google"
            onClicked: Accounts.google_sign_in()
        }
    }
    Loader {
        active: Accounts.microsoft_offered
        visible: active
        width: page.width
        sourceComponent: ProviderButton {
            objectName: "setup_microsoft_button"
            width: page.width
            kind: 1
            label: "Microsoft"
            onClicked: Accounts.start_oauth_sign_in("microsoft")
        }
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
            objectName: "setup_gmail_hint"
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
