// Google sign-in is open to invited accounts only for now: a bordered box
// that says so (or that Google just refused, in amber) and offers an
// invitation request or a Gmail app password instead. "Learn more" opens
// the details; only the parent closes them again. The account setup's
// Google page and the sign-in repair both show it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Rectangle {
    id: notice
    property int oauth_state: 0
    property bool expanded: false
    signal request_invitation()
    signal create_app_password()
    readonly property bool refused: oauth_state === OauthState.Refused
    function tr(fr, en, de) {
        const n = Language.language
        if (Math.abs(n - 1) < 1e-6) return en
        if (Math.abs(n - 2) < 1e-6) return de
        return fr
    }
    readonly property color text_color: refused ? Palette.colors.google_notice_refused_text : Palette.colors.text_primary

    implicitHeight: stack.implicitHeight + 32
    height: implicitHeight
    // Texts wrap and ask for no width; the links never wrap, so the widest
    // one shown sets the narrowest the notice can be.
    readonly property real widest_link: Math.max(learn_more.item ? learn_more.item.implicitWidth : 0,
                                                  invitation.item ? invitation.item.implicitWidth : 0,
                                                  app_password.item ? app_password.item.implicitWidth : 0)
    implicitWidth: widest_link + 32
    Layout.minimumWidth: implicitWidth
    Layout.minimumHeight: implicitHeight
    Layout.maximumHeight: implicitHeight
    radius: 12
    color: refused ? Palette.colors.badge_background_1 : Palette.colors.google_notice_info_background
    border.width: 1
    border.color: refused ? Palette.colors.google_notice_refused_border : Palette.colors.google_notice_info_border

    Column {
        id: stack
        x: 16
        y: 16
        width: notice.width - 32
        spacing: 10
        StatusLine {
            objectName: "google_notice_title"
            width: stack.width
            icon: notice.refused ? "shield_exclamation" : "info"
            icon_size: 16
            icon_color: notice.refused ? notice.text_color : Palette.colors.link
            color: notice.text_color
            font_size: 13
            font_weight: 600
            text: notice.refused
                ? notice.tr("La connexion avec Google n'a pas abouti", "Signing in with Google didn't go through",
                                   "Die Anmeldung mit Google hat nicht geklappt")
                : notice.tr("Connexion Google sur invitation", "Google sign-in is by invitation",
                                   "Google-Anmeldung nur auf Einladung")
        }
        Loader {
            active: !notice.expanded
            visible: active
            width: stack.width
            sourceComponent: HintText {
                width: stack.width
                font_size: 13
                color: notice.text_color
                text: notice.refused
                    ? notice.tr("Google a refusé : ce compte n'est pas encore invité.", "Google refused: this account isn't invited yet.",
                                       "Google hat abgelehnt: Dieses Konto ist noch nicht eingeladen.")
                    : notice.tr("Réservée aux comptes invités pour l'instant.", "Invited accounts only for now.",
                                       "Vorerst nur für eingeladene Konten.")
            }
        }
        Loader {
            id: learn_more
            // Sized by the link itself: a Loader given a width would stretch
            // the link, its underline and its touch area to the whole line.
            active: !notice.expanded
            visible: active
            sourceComponent: LinkButton {
                objectName: "google_notice_learn_more"
                height: 24
                text: notice.tr("En savoir plus", "Learn more", "Mehr erfahren")
                onClicked: notice.expanded = true
            }
        }
        Loader {
            active: notice.expanded
            visible: active
            width: stack.width
            sourceComponent: HintText {
                width: stack.width
                font_size: 13
                color: notice.text_color
                text: notice.refused
                    ? notice.tr("Si Google a affiché « Accès bloqué », votre compte n'est pas encore invité.",
                                       "If Google showed \u201cAccess blocked\u201d, your account isn't invited yet.",
                                       "Wenn Google \u201eZugriff blockiert\u201c zeigt, ist Ihr Konto noch nicht eingeladen.")
                    : notice.tr("En attendant la validation de Google, la connexion Google est réservée aux comptes invités.",
                                       "Until Google approves Kelvaran, signing in with Google is for invited accounts only.",
                                       "Bis Google Kelvaran bestätigt, ist die Anmeldung mit Google eingeladenen Konten vorbehalten.")
            }
        }
        Loader {
            id: invitation
            active: notice.expanded
            visible: active
            sourceComponent: LinkButton {
                objectName: "google_notice_invitation"
                height: 24
                text: notice.tr("Demander une invitation", "Request an invitation", "Einladung anfragen")
                onClicked: notice.request_invitation()
            }
        }
        Loader {
            active: notice.expanded
            visible: active
            width: stack.width
            sourceComponent: HintText {
                width: stack.width
                font_size: 13
                color: notice.text_color
                text: notice.tr("Sans attendre : mot de passe d'application Gmail (compte personnel, validation en deux étapes).",
                                       "Without waiting: a Gmail app password (personal account, two-step verification).",
                                       "Ohne Warten: ein Gmail-App-Passwort (privates Konto, Bestätigung in zwei Schritten).")
            }
        }
        Loader {
            id: app_password
            active: notice.expanded
            visible: active
            sourceComponent: LinkButton {
                objectName: "google_notice_app_password"
                height: 24
                icon: "external_link"
                text: SharedTexts.create_app_password_label(Language.language)
                onClicked: notice.create_app_password()
            }
        }
    }
}
