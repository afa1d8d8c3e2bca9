// The 8 px gap between the page controls and the zoom controls of the PDF
// toolbar.
import QtQuick
import QtQuick.Layouts

Item {
    Layout.preferredWidth: 8
    Layout.minimumWidth: 8
    Layout.maximumWidth: 8
    Layout.preferredHeight: 52
}
