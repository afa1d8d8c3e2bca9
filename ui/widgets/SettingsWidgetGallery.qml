// Every settings widget in its states, side by side: the page the
// screenshot, accessibility and keyboard tests of the settings widgets look
// at. The sample texts are fixtures, shown as plain text like any outside
// data; each widget reports its choices into the gallery's own properties.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    width: 960
    height: 1130
    color: Palette.colors.window_background

    property int select_index: 1
    property int choice_index: 0
    property bool switch_on: true
    property bool check_on: true
    property bool second_switch_on: false
    property int row_choice: 1
    property string field_text: "Camille Martin"
    property string area_text: "Camille Martin\nAtelier Lune · 06 12 34 56 78"
    property var events: []
    function note(what) { events = events.concat([what]) }

    Column {
        x: 24
        y: 24
        width: 420
        spacing: 12

        SettingsSection { width: parent.width; title: "SELECT" }
        SettingsSelect {
            objectName: "gallery_select"
            width: 260
            options: ["Une ligne par message", "Une ligne par conversation", "Regroupées par expéditeur",
                      "Option 4", "Option 5", "Option 6", "Option 7", "Option 8", "Option 9", "Option 10",
                      "Option 11", "Option 12", "Option 13", "Option 14", "Option 15", "Option 16",
                      "Option 17", "Option 18", "Option 19", "Option 20"]
            current_index: root.select_index
            accessible_label: "Affichage"
            onSelected: (index) => { root.select_index = index; root.note("select " + index) }
        }
        SettingsSelect {
            objectName: "gallery_select_empty"
            width: 260
            options: ["Principal", "Newsletters"]
            current_index: -1
            accessible_label: "Catégorie"
        }

        SettingsSection { width: parent.width; title: "SEGMENTED CHOICE" }
        SettingsSegmentedChoice {
            objectName: "gallery_choice"
            options: ["Système", "Clair", "Sombre"]
            current_index: root.choice_index
            accessible_label: "Thème"
            onSelected: (index) => { root.choice_index = index; root.note("choice " + index) }
        }
        SettingsSegmentedChoice {
            objectName: "gallery_choice_last"
            options: ["Automatique", "Tel quel"]
            current_index: 1
            accessible_label: "Mails HTML"
        }

        SettingsSection { width: parent.width; title: "TEXT FIELD" }
        SettingsTextField {
            objectName: "gallery_field_empty"
            width: 300
            placeholder: "Nom affiché"
            label: "Nom"
        }
        SettingsTextField {
            objectName: "gallery_field"
            width: 300
            text: root.field_text
            label: "Nom"
            onEdited: (text) => { root.field_text = text; root.note("edited " + text) }
            onAccepted: (text) => root.note("accepted " + text)
        }
        SettingsTextField {
            objectName: "gallery_password"
            width: 300
            text: "secret-123"
            password: true
            label: "Mot de passe"
        }

        SettingsSection { width: parent.width; title: "BUTTONS" }
        Row {
            spacing: 8
            SettingsButton { objectName: "gallery_button"; text: "Annuler"; onClicked: root.note("button") }
            SettingsButton { text: "Supprimer"; icon: "trash"; danger: true }
            SettingsButton { objectName: "gallery_button_off"; text: "Exporter"; enabled: false; onClicked: root.note("disabled button") }
        }
        Row {
            spacing: 8
            SettingsChoiceChip { objectName: "gallery_accent"; label_alignment: Text.AlignHCenter; text: "Enregistrer"; onClicked: root.note("accent") }
            SettingsChoiceChip { objectName: "gallery_accent_off"; label_alignment: Text.AlignHCenter; text: "Enregistrer"; enabled: false; onClicked: root.note("disabled accent") }
            SquareIconButton { size: 32; icon_size: 16; faded_when_disabled: true; icon: "trash"; label: "Supprimer"; icon_color: Palette.colors.danger }
            SquareIconButton {
                size: 32; icon_size: 16; icon_color: Palette.colors.text_secondary; faded_when_disabled: true
                icon: "star"; label: "Favori"; active: true
            }
            SquareIconButton {
                objectName: "gallery_icon_off"
                size: 32; icon_size: 16; icon_color: Palette.colors.text_secondary; faded_when_disabled: true
                icon: "refresh"; label: "Actualiser"; enabled: false; onClicked: root.note("disabled icon")
            }
        }
        SettingsCheckBox {
            objectName: "gallery_check"
            width: 300
            text: "Signature par défaut"
            checked: root.check_on
            onCheckedChanged: root.check_on = checked
        }
        SettingsCheckBox { width: 300; text: "Ajouter aux réponses" }
        SettingsBackHeader {
            objectName: "gallery_back"
            width: 300
            title: "Modifier la signature"
            onClicked: root.note("back")
        }
        Row {
            spacing: 12
            SettingsChoiceChip { objectName: "gallery_chip"; width: 140; text: "Importer"; onClicked: root.note("chip") }
            SettingsTextLink { objectName: "gallery_link"; text: "Pas de compte ? Créer un compte"; onClicked: root.note("link") }
        }
        SettingsStatusBadge { width: 300; text: "Adresse vérifiée." }
        SettingsStatusBadge { width: 300; text: "Adresse à vérifier : un code a été envoyé."; attention: true }
    }

    Column {
        x: 492
        y: 24
        width: 444
        spacing: 12

        SettingsSection { width: parent.width; title: "SWITCH ROWS" }
        SettingsCard {
            width: parent.width
            SettingsSwitchRow {
                objectName: "gallery_switch"
                title: "Marquer comme lu à l'ouverture"
                description: "Quand un mail s'ouvre"
                checked: root.switch_on
                switch_label: "Marquer comme lu"
                onToggled: (on) => { root.switch_on = on; root.note("switch " + on) }
            }
            SettingsSwitchRow {
                objectName: "gallery_switch_help"
                divider: true
                title: "Compter les non-lus"
                help: "Le nombre à côté de la boîte de réception compte les conversations non lues."
                checked: root.second_switch_on
                switch_label: "Compter les non-lus"
                onToggled: (on) => { root.second_switch_on = on; root.note("second switch " + on) }
            }
            SettingsChoiceRow {
                objectName: "gallery_choice_row"
                divider: true
                title: "Écrire ma réponse"
                choices: ["Au-dessus", "En dessous"]
                current_index: root.row_choice
                onChosen: (index) => { root.row_choice = index; root.note("row choice " + index) }
            }
        }

        SettingsSection { width: parent.width; title: "TEXT AREA" }
        SettingsTextArea {
            objectName: "gallery_area_empty"
            width: parent.width
            height: 150
            placeholder: "Votre signature"
        }
        SettingsTextArea {
            objectName: "gallery_area"
            width: parent.width
            height: 150
            text: root.area_text
            placeholder: "Votre signature"
            onEdited: (text) => { root.area_text = text; root.note("area edited") }
        }

        SettingsSection { width: parent.width; title: "LISTS AND NOTES" }
        SettingsCard {
            width: parent.width
            MailAccountCard {
                objectName: "gallery_card"
                width: parent.width
                first: true
                initials: "CM"
                name: "Camille Martin"
                kind_name: "IMAP · camille.martin@example.org"
                onClicked: root.note("card")
            }
            MailAccountCard {
                width: parent.width
                avatar_color: Palette.colors.address_swatch_4
                initials: "B"
                name: "boutique@atelier-lune.fr"
                kind_name: "POP3"
                status: 2
            }
            MailAccountCard {
                width: parent.width
                avatar_color: Palette.colors.address_swatch_1
                initials: "CP"
                name: "camille.perso@gmail.com"
                kind_name: "Google"
                needs_reconnecting: true
            }
        }
        SettingsCard {
            width: parent.width
            SettingsMutedText { width: parent.width; text: "Aucune signature pour cette adresse." }
            SettingsAddButton { objectName: "gallery_add"; width: parent.width; text: "Nouvelle"; onClicked: root.note("add") }
        }
        SettingsGroup {
            width: parent.width
            note: "La signature par défaut est insérée automatiquement lors de la composition."
        }
    }
}
