// The language choice every page of the account setup uses.
pragma Singleton
import Kelvaran.Globals
import QtQuick

QtObject {
    function tr(fr, en, de) {
        const n = Language.language
        if (Math.abs(n - 1) < 1e-6) return en
        if (Math.abs(n - 2) < 1e-6) return de
        return fr
    }
    // The notice record's sentence in the window's language.
    function notice_text(notice) {
        if (!notice || notice.kind === 0) return ""
        return StatusTexts.status_message_text(notice.kind, notice.text, notice.detail, 0, "", Language.language)
    }
    function shown(notice) { return !!notice && notice.kind !== 0 }

    // Where the detected configuration came from, by the detector's source
    // id (exact, case-sensitive); "" for an empty or unknown id, so the line
    // that shows it stays away.
    function autoconfig_source_label(id) {
        switch (id) {
        case "manual": return tr("Configuration vérifiée par Kelvaran", "Configuration verified by Kelvaran",
                                 "Von Kelvaran geprüfte Konfiguration")
        case "ispdb": return tr("D'après la base de Mozilla (Thunderbird)", "From Mozilla's database (Thunderbird)",
                                "Laut Mozilla-Datenbank (Thunderbird)")
        case "mx": return tr("Fournisseur reconnu à son serveur de réception (MX)",
                             "Provider recognised from its mail server (MX)",
                             "Anbieter an seinem Eingangsserver (MX) erkannt")
        case "autoconfig": return tr("Configuration publiée par le domaine", "Configuration published by the domain",
                                     "Von der Domain veröffentlichte Konfiguration")
        case "srv": return tr("Annoncée dans le DNS du domaine (SRV)", "Announced in the domain's DNS (SRV)",
                              "Im DNS der Domain angegeben (SRV)")
        case "probe": return tr("Détectée en testant les ports du serveur", "Detected by testing the server's ports",
                                "Durch Testen der Serverports ermittelt")
        case "zone": return tr("Trouvée par la recherche élargie (serveur et chiffrement vérifiés)",
                               "Found by the wider search (server and encryption verified)",
                               "Durch die erweiterte Suche gefunden (Server und Verschlüsselung geprüft)")
        }
        return ""
    }
    // One line of advice for a built-in provider, by its id; "" for any
    // other id.
    function provider_kind_label(id) {
        const apple = "appleid.apple.com"
        const ovh = "ssl0.ovh.net"
        switch (id) {
        case "gmail": return tr("Activez IMAP dans Gmail et utilisez un mot de passe d'application (2FA requise).",
                                "Enable IMAP in Gmail and use an app password (2FA required).",
                                "Aktivieren Sie IMAP in Gmail und verwenden Sie ein App-Passwort (2FA erforderlich).")
        case "outlook": return tr("Microsoft n'accepte plus les mots de passe : connectez-vous avec Microsoft.",
                                  "Microsoft no longer accepts passwords: sign in with Microsoft.",
                                  "Microsoft akzeptiert keine Passwörter mehr: Melden Sie sich mit Microsoft an.")
        case "icloud": return tr("Générez un mot de passe spécifique à l'application sur " + apple + ".",
                                 "Generate an app-specific password at " + apple + ".",
                                 "Erstellen Sie unter " + apple + " ein app-spezifisches Passwort.")
        case "yahoo": return tr("Créez un mot de passe d'application dans les réglages de sécurité Yahoo.",
                                "Create an app password in Yahoo's security settings.",
                                "Erstellen Sie ein App-Passwort in den Sicherheitseinstellungen von Yahoo.")
        case "protonbridge": return tr("ProtonMail nécessite l'application Proton Mail Bridge installée et lancée.",
                                       "ProtonMail requires the Proton Mail Bridge app to be installed and running.",
                                       "ProtonMail erfordert die installierte und laufende Anwendung Proton Mail Bridge.")
        case "ovh": return tr("Pour les domaines mutualisés OVH, " + ovh + " fonctionne en général.",
                              "For OVH shared hosting domains, " + ovh + " usually works.",
                              "Für Domains im OVH-Shared-Hosting funktioniert in der Regel " + ovh + ".")
        }
        return ""
    }
    // The name of a connection security code: 0 SSL/TLS, 1 STARTTLS, any
    // other value none.
    // The first two are the shared texts the server form's choosers show.
    function security_label(code) {
        if (Math.abs(code - 0) < 1e-6) return SharedTexts.ssl_tls_label(Language.language)
        if (Math.abs(code - 1) < 1e-6) return SharedTexts.starttls_label(Language.language)
        return tr("non chiffré", "unencrypted", "unverschlüsselt")
    }
}
