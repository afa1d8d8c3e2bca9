// The field a pairing code is typed into, read off the other device or the
// browser: it fills its row and takes the focus its flow gives it.
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

SettingsTextField {
    Layout.fillWidth: true
    focus_allowed: true
    placeholder: "XXXX-XXXX"
}
