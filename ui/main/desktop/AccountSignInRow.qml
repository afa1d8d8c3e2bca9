// An address that needs the user to sign in again: an amber line with the
// reason and a "Sign in again" button.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property string label: ""
    property int sign_in_problem: 0
    signal sign_in_requested()

    readonly property string message: Math.abs(sign_in_problem - 1) < 1e-6
        ? DesktopTexts.google_renewal_lead(Language.language) + label + DesktopTexts.google_renewal_tail(Language.language)
        : Math.abs(sign_in_problem - 2) < 1e-6
          ? DesktopTexts.cannot_connect_lead(Language.language) + label + DesktopTexts.sign_in_with_lead(Language.language)
            + SharedTexts.sign_in_method_label(2, Language.language) + DesktopTexts.sign_in_with_tail(Language.language)
          : DesktopTexts.cannot_connect_lead(Language.language) + label
            + DesktopTexts.sign_in_password_tail(Language.language)

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.badge_background_1
    }
    Rectangle {
        y: root.height - 1
        width: root.width
        height: 1
        color: Palette.colors.signin_banner_line
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 10
        spacing: 10
        Icon {
            source: "alert_triangle"
            size: 15
            tint: Palette.colors.badge_text_1
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "sign_in_row_message"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.fillHeight: true
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: root.message
            color: Palette.colors.badge_text_1
            font.pixelSize: 13
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        PushButton {
            objectName: "sign_in_row_button"
            kind: PushButton.Primary
            Layout.preferredHeight: 32
            Layout.preferredWidth: implicitWidth
            Layout.alignment: Qt.AlignVCenter
            label: SharedTexts.sign_in_again_label(Language.language)
            onClicked: root.sign_in_requested()
        }
    }
}
