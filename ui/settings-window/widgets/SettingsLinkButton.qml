// The text link under a form, by its other name: one widget, SettingsTextLink.
import Kelvaran.Globals
import QtQuick

SettingsTextLink {
}
