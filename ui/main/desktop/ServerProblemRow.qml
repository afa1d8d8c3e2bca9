// A server that cannot be used right now: a quiet grey line with the
// reason, and a small "Sign in again" where signing in may solve it.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    property var problem: null
    implicitHeight: 26
    readonly property int kind: problem ? problem.kind : 0
    readonly property string account: problem ? problem.account_label : ""
    readonly property string message: kind === 0
        ? account + DesktopTexts.server_unreachable_tail(Language.language)
        : kind === 1 ? account + DesktopTexts.server_certificate_tail(Language.language)
        : account + DesktopTexts.server_refuses_tail(Language.language) + (problem ? problem.detail : "")
    readonly property string description: kind === 1 && problem ? problem.detail : ""

    Rectangle {
        anchors.fill: parent
        color: Palette.colors.border_subtle
    }
    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8
        Icon {
            name: root.kind === 0 ? "wifi_off" : "alert_triangle"
            size: 13
            tint: Palette.colors.text_secondary
            Layout.alignment: Qt.AlignVCenter
        }
        Text {
            objectName: "server_problem_message"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.preferredHeight: 26
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            text: root.message
            color: Palette.colors.text_secondary
            font.pixelSize: 12
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Accessible.description: root.description
        }
        Loader {
            active: root.problem !== null && root.problem.can_sign_in
            visible: active
            Layout.preferredWidth: item ? item.implicitWidth : 0
            Layout.preferredHeight: 22
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: Item {
                objectName: "sign_in_pill"
                implicitWidth: pill_text.implicitWidth + 16
                implicitHeight: 22
                Accessible.role: Accessible.Button
                Accessible.name: pill_text.text
                Accessible.onPressAction: Accounts.reauth_account_index = root.problem.account_index
                Rectangle {
                    anchors.fill: parent
                    radius: 11
                    color: pill_touch.containsMouse ? Palette.colors.hover_background : "transparent"
                }
                Text {
                    id: pill_text
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: SharedTexts.sign_in_again_label(Language.language)
                    color: Palette.colors.link
                    font.pixelSize: 12
                    font.weight: 600
                }
                MouseArea {
                    id: pill_touch
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: Accounts.reauth_account_index = root.problem.account_index
                }
            }
        }
    }
}
