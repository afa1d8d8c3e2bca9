// A pill naming one mail account whose password the new contact server
// may reuse. A click chooses it and, while the user name is empty, copies
// the account's address there; choosing it again keeps it chosen.
import Kelvaran.Globals
import QtQuick

Item {
    id: root
    // The form that holds the choice and the user name.
    required property Item form
    property int index: -1
    property string email: ""
    readonly property bool selected: Math.abs(form.password_account_index - index) < 1e-6

    implicitWidth: label.implicitWidth + 24
    implicitHeight: 30
    width: implicitWidth
    height: 30

    Rectangle {
        objectName: "chip_body"
        anchors.fill: parent
        radius: 15
        border.width: 1
        border.color: root.selected ? Palette.colors.accent_fixed : Palette.colors.border_strong
        color: root.selected ? Palette.colors.selected_background : "transparent"
    }
    Text {
        id: label
        objectName: "chip_label"
        x: (root.width - width) / 2
        y: (30 - height) / 2
        text: GeneralSettingsTexts.account_password_chip(Language.language).arg(root.email)
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Fonts.font("Nunito", 13, 400)
        color: Palette.colors.text_primary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: {
            root.form.password_account_index = root.index
            if (root.form.username.length === 0) root.form.username = root.email
        }
    }
}
