// The text link under a form, by its other name: one widget, SettingsTextLink,
// that assistive technology announces as a button, since it acts at once.
import Kelvaran.Globals
import QtQuick

SettingsTextLink {
    Accessible.role: Accessible.Button
}
