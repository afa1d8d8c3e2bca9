// A server that cannot be used right now: a quiet grey line with the
// reason, and a small "Sign in again" where signing in may solve it; for a
// certificate, "Check the certificate", which shows it beside the one
// trusted before.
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
    readonly property string pill_label: kind === 1 ? DesktopTexts.check_certificate_label(Language.language)
                                                    : SharedTexts.sign_in_again_label(Language.language)

    function act() {
        if (!problem) return
        if (kind !== 1) {
            Accounts.reauth_account_index = problem.account_index
            return
        }
        const row = Accounts.accounts && problem.account_index >= 0 && problem.account_index < Accounts.accounts.count
            ? Accounts.accounts.get(problem.account_index) : null
        if (row) Accounts.certificate_review_opened(row.id)
    }

    // The small "Sign in again" (or "Check the certificate") at the line's end.
    component SignInPill: Item {
        objectName: "sign_in_pill"
        implicitWidth: pill_text.implicitWidth + 16
        implicitHeight: 20
        // Several lines can offer the same action: the name says
        // which address it is for.
        Accessible.role: Accessible.Button
        Accessible.name: root.pill_label + " " + root.account
        Accessible.onPressAction: root.act()
        Rectangle {
            anchors.fill: parent
            radius: 4
            color: pill_touch.containsMouse ? Palette.colors.hover_background : "transparent"
        }
        Text {
            id: pill_text
            objectName: "sign_in_pill_text"
            textFormat: Text.PlainText
            x: 8
            height: parent.height
            verticalAlignment: Text.AlignVCenter
            text: root.pill_label
            color: Palette.colors.text_primary
            font.pixelSize: 12
            font.weight: 600
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        MouseArea {
            id: pill_touch
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: root.act()
        }
    }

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
            source: root.kind === 0 ? "wifi_off" : "alert_triangle"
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
            Layout.preferredHeight: 20
            Layout.alignment: Qt.AlignVCenter
            sourceComponent: SignInPill {}
        }
    }
}
