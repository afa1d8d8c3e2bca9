// The setting lines built from several widgets, side by side: the settings
// panel with and without its explanation and divider, the tour row and the
// address entry row, each in a wide and a narrow place. The page the
// screenshot, accessibility and layout tests of these lines look at.
import Kelvaran.Globals
import QtQuick

Rectangle {
    id: root
    width: 468
    height: 520
    color: Palette.colors.window_background

    Column {
        x: 24
        y: 24
        width: 420
        spacing: 16

        SettingsSection { width: parent.width; title: "PANELS" }
        SettingsCard {
            width: parent.width
            SettingsPanel {
                objectName: "gallery_panel_first"
                width: parent.width
                hide_divider: true
                title: "Synchroniser les dossiers"
                description: "Toutes les cinq minutes"
            }
            SettingsPanel {
                objectName: "gallery_panel_help"
                width: parent.width
                title: "Compter les non-lus"
                help: "Le nombre à côté de la boîte de réception compte les conversations non lues."
            }
            SettingsPanel {
                objectName: "gallery_panel_plain"
                width: parent.width
                title: "Lecture seule"
            }
        }

        SettingsSection { width: parent.width; title: "TOUR" }
        SettingsCard {
            width: parent.width
            SettingsTourRow { objectName: "gallery_tour"; width: parent.width }
        }

        SettingsSection { width: parent.width; title: "ACCOUNT ADDRESSES" }
        SettingsAddressEntryRow { objectName: "gallery_address"; width: parent.width }
    }
}
