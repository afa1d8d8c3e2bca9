// The password page: the detection's progress or result, the provider
// prompts, the password with "Remember password", the notices, the
// certificate and server confirmations, and the manual server settings.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: page
    required property var setup
    spacing: 12
    readonly property int phase: Accounts.detection_phase
    readonly property bool form_open: setup.win ? setup.win.setup_server_form_open === true : false

    Loader {
        active: page.phase === DetectionPhase.LookingUp || page.phase === DetectionPhase.WiderSearch
        visible: active
        width: page.width
        sourceComponent: DetectionProgressCard { width: page.width }
    }
    Loader {
        active: page.phase >= DetectionPhase.OneFound && page.phase <= DetectionPhase.ProviderKnown
        visible: active
        width: page.width
        sourceComponent: DetectionDetails { setup: page.setup; width: page.width }
    }
    // Both servers answered and the incoming one is POP3: the blue box that
    // says what such an account does not sync.
    Loader {
        active: page.phase === DetectionPhase.BothFound && Accounts.setup_protocol === SetupProtocol.Pop3
        visible: active
        width: page.width
        sourceComponent: Rectangle {
            objectName: "pop3_only_note"
            width: page.width
            height: Math.max(0, pop3_line.height + 24)
            radius: 12
            border.width: 1
            color: Palette.colors.detection_card_background_5
            border.color: Palette.colors.detection_card_border_5
            StatusLine {
                id: pop3_line
                objectName: "pop3_only_note_line"
                x: 12
                y: 12
                width: Math.max(0, page.width - 24)
                icon: "info"
                // The blue of the setup's status tones.
                icon_color: Palette.status_text_color(1, Palette.dark)
                color: Palette.status_text_color(1, Palette.dark)
                text: SharedTexts.pop3_only_note(Language.language)
            }
        }
    }
    Loader {
        active: Accounts.microsoft_sign_in_unavailable
        visible: active
        width: page.width
        sourceComponent: NoticeBox {
            objectName: "microsoft_unavailable_notice"
            warning: true
            width: page.width
            text: SetupTexts.tr("La connexion Microsoft est indisponible dans cette version, et Microsoft refuse les mots de passe. Installez la version officielle d'Kelvaran.",
                                "Microsoft sign-in is unavailable in this version, and Microsoft rejects passwords. Install the official Kelvaran version.",
                                "Die Microsoft-Anmeldung ist in dieser Version nicht verfügbar, und Microsoft akzeptiert keine Passwörter. Installieren Sie die offizielle Kelvaran-Version.")
        }
    }
    Loader {
        active: Accounts.oauth_provider !== "" && !page.setup.google_app_password
        visible: active
        width: page.width
        sourceComponent: ProviderButton {
            objectName: "setup_provider_sign_in"
            width: page.width
            kind: Accounts.oauth_provider === "google" ? 0 : 1
            enabled: Accounts.sign_in_provider === ""
            label: SetupTexts.tr("Continuer avec ", "Continue with ", "Weiter mit ")
                   + (Accounts.oauth_provider === "google" ? "Google" : "Microsoft")
            onClicked: {
                if (Accounts.oauth_provider === "google") {
                    Accounts.google_sign_in()
                    Accounts.start_oauth_sign_in("google")
                } else {
                    Accounts.start_oauth_sign_in("microsoft")
                }
            }
        }
    }
    Loader {
        active: page.setup.win !== null && SetupTexts.shown(page.setup.win.accounts_notice)
        visible: active
        width: page.width
        sourceComponent: HintText {
            objectName: "detection_notice_line"
            width: page.width
            font_size: 12.5
            color: Palette.colors.text_secondary
            text: SetupTexts.notice_text(page.setup.win.accounts_notice)
        }
    }
    TextField {
        objectName: "setup_password_field"
        width: page.width
        autofocus: true
        enabled: !page.setup.account_test_running
        label: page.setup.google_app_password ? SharedTexts.app_password_label(Language.language)
             : Accounts.oauth_provider === "google" ? SetupTexts.tr("Ou mot de passe (d'application)", "Or (app) password", "Oder (App-)Passwort")
             : SharedTexts.password_field_label(Language.language)
        placeholder: "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"
        password: !Accounts.password_shown
        trailing_icon: Accounts.password_shown ? "eye_off" : "eye"
        trailing_icon_label: Accounts.password_shown
            ? SetupTexts.tr("Masquer le mot de passe", "Hide password", "Passwort verbergen")
            : SetupTexts.tr("Afficher le mot de passe", "Show password", "Passwort anzeigen")
        text: page.setup.setup_password
        onEdited: (t) => page.setup.set_window("setup_password", t)
        onTrailing_icon_clicked: Accounts.password_shown = !Accounts.password_shown
        onAccepted: if (page.setup.setup_password !== "") page.setup.primary_clicked()
    }
    Loader {
        active: page.setup.google_app_password
        visible: active
        width: page.width
        sourceComponent: Column {
            objectName: "app_password_help"
            spacing: 2
            width: page.width
            HintText {
                width: page.width
                font_size: 12.5
                color: Palette.colors.text_secondary
                text: SetupTexts.tr("16 lettres, créé dans votre compte Google.",
                                    "16 letters, created in your Google Account.",
                                    "16 Buchstaben, in Ihrem Google-Konto erstellt.")
            }
            // The link's row: 24 high and as wide as the column.
            Item {
                objectName: "create_app_password_row"
                width: page.width
                height: 24
                LinkButton {
                    objectName: "create_app_password_link"
                    font_size: 12.5
                    icon: "external_link"
                    text: SharedTexts.create_app_password_label(Language.language)
                    onClicked: Accounts.open_url("https://myaccount.google.com/apppasswords")
                }
            }
        }
    }
    SetupCheckBox {
        id: remember_box
        objectName: "setup_remember_password"
        width: page.width
        enabled: !page.setup.account_test_running
        text: SetupTexts.tr("Mémoriser le mot de passe", "Remember password", "Passwort merken")
        // Linked both ways: a click writes the setting, a change of the
        // setting from outside ticks or unticks the box.
        onCheckedChanged: if (Accounts.remember_password !== checked) Accounts.remember_password = checked
        Binding { target: remember_box; property: "checked"; value: Accounts.remember_password }
    }
    SetupNotices { setup: page.setup; width: page.width; spacing: page.spacing }
    Loader {
        active: Accounts.certificate_rejected
        visible: active
        width: page.width
        sourceComponent: CertificateNotice { setup: page.setup; width: page.width }
    }
    Loader {
        active: Accounts.foreign_servers_warning !== "" || Accounts.unencrypted_warning
        visible: active
        width: page.width
        sourceComponent: ServerWarning { setup: page.setup; width: page.width }
    }
    Item {
        objectName: "setup_advanced_row"
        width: page.width
        height: 30
        Accessible.role: Accessible.Button
        Accessible.name: advanced_text.text
        Accessible.onPressAction: page.setup.set_window("setup_server_form_open", !page.form_open)
        Row {
            spacing: 8
            height: 30
            Icon {
                y: 7.5
                size: 15
                source: "sliders"
                tint: Palette.colors.text_secondary
                Accessible.ignored: true
            }
            Text {
                id: advanced_text
                height: 30
                textFormat: Text.PlainText
                verticalAlignment: Text.AlignVCenter
                text: SharedTexts.advanced_settings_label(Language.language)
                font.pointSize: 13.5 * 0.75
                color: Palette.colors.text_secondary
                Accessible.ignored: true
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: page.setup.set_window("setup_server_form_open", !page.form_open)
        }
    }
    Loader {
        active: page.form_open
        visible: active
        width: page.width
        sourceComponent: ServerSettingsForm { setup: page.setup; width: page.width }
    }
}
