// Every shared widget in each of its states, side by side: the page the
// screenshot and accessibility tests of the widget kit look at. The sample
// texts are fixtures, shown as plain text like any outside data.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    width: 960
    height: 1000
    color: Palette.colors.window_background

    Column {
        x: 16
        y: 16
        width: 290
        spacing: 10

        SectionLabel { width: parent.width; text: "PROGRESS" }
        ProgressBar { objectName: "progress_empty"; width: parent.width; progress: 0; status_label: "Téléchargement" }
        ProgressBar { objectName: "progress_half"; width: parent.width; progress: 0.5; status_label: "Téléchargement" }
        ProgressBar { objectName: "progress_over"; width: parent.width; progress: 1.2; status_label: "Installation" }
        ProgressBar { objectName: "progress_waiting"; width: parent.width; status_label: "Recherche" }

        SectionLabel { width: parent.width; text: "MENU" }
        Rectangle {
            width: parent.width
            height: menu.height + 8
            radius: 8
            color: Palette.colors.surface
            border.width: 1
            border.color: Palette.colors.border_subtle
            Column {
                id: menu
                y: 4
                width: parent.width
                MenuItem { objectName: "menu_plain"; width: parent.width; text: "Répondre" }
                MenuItem { objectName: "menu_icon"; width: parent.width; text: "Transférer"; icon: "mail"; hint: "Ctrl+F" }
                MenuItem { objectName: "menu_danger"; width: parent.width; text: "Supprimer"; icon: "trash"; danger: true; secondary_text: "Suppr" }
                MenuItem { objectName: "menu_disabled"; width: parent.width; text: "Archiver"; enabled: false; opacity: 0.5 }
                MenuDivider { width: parent.width }
                CheckMenuItem { objectName: "check_empty"; width: parent.width; label: "Factures" }
                CheckMenuItem { objectName: "check_partial"; width: parent.width; label: "Voyages"; check_state: 1; show_dot: true; dot_color: Palette.colors.warning }
                CheckMenuItem { objectName: "check_full"; width: parent.width; label: "Une étiquette au nom bien trop long pour la ligne"; check_state: 2; icon: "star" }
            }
        }

        SectionLabel { width: parent.width; text: "BUTTONS" }
        Row {
            spacing: 8
            SquareIconButton { objectName: "square_refresh"; icon: "refresh"; accessible_label: "Relever le courrier" }
            SquareIconButton { objectName: "square_small"; icon: "gear"; size: 28; accessible_label: "Réglages" }
            SquareIconButton { objectName: "square_disabled"; icon: "trash"; enabled: false; opacity: 0.5; accessible_label: "Corbeille" }
            Avatar { initials: "AB" }
            Avatar { size: 28; initials: "ÉK"; color: Palette.colors.badge_accent_0 }
            Avatar { size: 48; initials: "WWWWW"; color: Palette.colors.badge_accent_3 }
            Avatar { }
        }
        Row {
            spacing: 8
            ChipButton { objectName: "chip_idle"; text: "Étiquettes"; description: "Filtrer par étiquette"; icon: "star" }
            ChipButton { objectName: "chip_active"; text: "Travail"; active: true; icon: "star" }
            ChipButton { objectName: "chip_plain"; text: "Sans icône" }
        }
        SegmentedTabs { objectName: "tabs"; options: ["Tous", "Non lus", "Expirés (3)"]; selected_index: 1 }
        SegmentedTabs { objectName: "tabs_none"; options: ["IMAP", "POP3"]; selected_index: -1 }
        Row {
            spacing: 8
            AccentButton { objectName: "accent"; text: "Activer" }
            AccentButton { objectName: "accent_disabled"; text: "Recevoir"; enabled: false }
            LinkButton { objectName: "link"; text: "En savoir plus"; icon: "external_link"; y: 5 }
        }
        LinkButton { objectName: "link_plain"; text: "Afficher les détails"; bold: false; expandable: true }

        SectionLabel { width: parent.width; text: "PUSH BUTTONS" }
        Row {
            spacing: 8
            PushButton { objectName: "push_primary"; label: "Envoyer"; kind: PushButton.Primary; icon: "mail" }
            PushButton { objectName: "push_plain"; label: "Annuler" }
            PushButton { objectName: "push_neutral"; label: "Plus tard"; kind: PushButton.Neutral }
        }
        Row {
            spacing: 8
            PushButton { objectName: "push_primary_disabled"; label: "Envoyer"; kind: PushButton.Primary; icon: "mail"; enabled: false }
            PushButton { objectName: "push_icon_only"; kind: PushButton.Neutral; icon: "refresh" }
            Icon { source: "star"; y: 7 }
            Icon { source: "bell"; y: 7; tint: Palette.colors.accent }
        }
    }

    Column {
        x: 330
        y: 16
        width: 290
        spacing: 10

        PageHeading { objectName: "heading"; width: parent.width; title: "Comptes"; description: "Les adresses de ce poste et leurs serveurs." }
        PageHeading { objectName: "heading_plain"; width: parent.width; title: "Titre seul" }
        BorderedLabel {
            objectName: "bordered_rose"
            width: parent.width
            text: "Le brouillon n'a pas pu être enregistré : le disque est plein."
            background: Palette.colors.danger_background
            border_color: Palette.colors.danger_outline
            text_color: Palette.colors.danger_text
        }
        BorderedLabel {
            objectName: "bordered_amber"
            width: parent.width
            text: "Deux destinataires n'ont pas de clé."
            background: Palette.colors.badge_background_1
            border_color: Palette.colors.warning_border
            text_color: Palette.colors.badge_text_1
        }
        PlainInput { objectName: "plain_empty"; width: parent.width; placeholder: "Mot de passe du document" }
        PlainInput { objectName: "plain_filled"; width: parent.width; text: "rapport-2026.pdf" }
        PlainInput { objectName: "plain_password"; width: parent.width; password: true; placeholder: "Code du document"; text: "secret-value" }
        DropdownSelect { objectName: "dropdown_none"; width: parent.width; options: ["Aucun rappel", "15 minutes", "1 heure"] }
        DropdownSelect { objectName: "dropdown"; width: parent.width; options: ["Aucun rappel", "15 minutes", "1 heure"]; current_index: 1 }
        DropdownSelect { objectName: "dropdown_disabled"; width: parent.width; options: ["Lecture seule"]; current_index: 0; enabled: false; opacity: 0.5 }
        StatusLine { objectName: "status"; width: parent.width; icon: "circle_check"; text: "Le serveur a répondu et accepte la connexion chiffrée." }
        StatusLine {
            width: parent.width; icon: "alert_triangle"; icon_size: 16; font_size: 13; font_weight: 600
            color: Palette.colors.caution_text; icon_color: Palette.colors.caution_text
            text: "La connexion avec Google n'a pas abouti."
        }
        BorderedListCard {
            width: parent.width
            outside_color: Palette.colors.window_background
            rows: ["mail.example.org", "smtp.example.org", "imap.example.org"]
            row_delegate: IndexedListRow {
                required property int index
                required property var modelData
                width: parent ? parent.width : 0
                height: 30
                row_index: index
                current_index: 1
                HintText { x: 12; y: 7; width: 250; text: String(modelData); font_size: 12.5 }
            }
        }
        SectionLabel { width: parent.width; text: "DETAILS" }
        Column {
            width: parent.width
            spacing: 6
            DetailRow { objectName: "detail_plain"; width: parent.width; wide: true; label: "Algorithme"; value: "RSA 3072 bits" }
            DetailRow {
                objectName: "detail_code"; width: parent.width; wide: true; monospace: true; label: "Empreinte"
                value: "3A1F 9C0B 77D2 4E18 AB90 0C5D 6E21 F3A7"
            }
            DetailRow { objectName: "detail_compact"; width: parent.width; label: "Taille"; value: "12,4 Mo" }
        }
    }

    Column {
        x: 644
        y: 16
        width: 300
        spacing: 10

        SectionLabel { width: parent.width; text: "IDENTITÉ" }
        TextField { objectName: "field_empty"; width: parent.width; label: "Nom affiché"; placeholder: "Marie Dupont" }
        TextField { objectName: "field_filled"; width: parent.width; text: "marie@example.org"; placeholder: "Adresse" }
        TextField {
            objectName: "field_password"; width: parent.width; label: "Mot de passe"; password: true; text: "secret-value"
            trailing_icon: "key"; trailing_icon_label: "Afficher le mot de passe"
        }
        TextField { objectName: "field_disabled"; width: parent.width; label: "Serveur"; text: "imap.example.org"; enabled: false }
        HintText { width: parent.width; text: "Les groupes réunissent plusieurs adresses dans une seule boîte de réception."; color: Palette.colors.text_secondary; font_size: 12.5 }
        NoticeBox { objectName: "notice_warning"; width: parent.width; warning: true; text: "Le certificat du serveur n'est pas reconnu." }
        NoticeBox { objectName: "notice_error"; width: parent.width; text: "Connexion refusée par le serveur." }
        IconNote { objectName: "icon_note"; width: parent.width; icon: "download"; text: "Télécharger la sauvegarde" }
        IconNote { objectName: "icon_note_plain"; width: parent.width; text: "Sans icône" }
        SegmentedChoice { objectName: "choice"; options: ["SSL/TLS", "STARTTLS", "Aucune"]; current_index: 0; accessible_label: "Sécurité" }
        SegmentedChoice { objectName: "choice_middle"; options: ["SSL/TLS", "STARTTLS", "Aucune"]; current_index: 1; accessible_label: "Sécurité" }
        FieldLabel { id: certificate_label; objectName: "field_label"; width: parent.width; text: "Accepter ce certificat"; details: "Le serveur présente un certificat qu'aucune autorité ne garantit."; hint: "Seulement pour ce serveur"; details_open: true }
        DetailsText { objectName: "details"; width: parent.width; open: certificate_label.details_open; text: certificate_label.details }
        Column {
            width: parent.width
            GroupCaption { width: parent.width; text: "RELÈVE" }
            RadioOption { objectName: "radio_checked"; width: parent.width; checked: true; text: "Laisser sur le serveur" }
            RadioOption { objectName: "radio"; width: parent.width; text: "Supprimer après relève" }
            GroupFootnote { width: parent.width; text: "S'applique aux messages relevés après ce choix." }
        }
        ActionRow { objectName: "actions"; width: parent.width; secondary_text: "Annuler"; primary_text: "Enregistrer" }
        ActionRow { objectName: "actions_danger"; width: parent.width; secondary_text: "Annuler"; secondary_enabled: false; primary_text: "Supprimer l'adresse"; primary_destructive: true }
        ActionRow { objectName: "actions_disabled"; width: parent.width; primary_text: "Continuer"; primary_enabled: false }
    }
}
