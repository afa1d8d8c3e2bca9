// The notices at the top of the main window, in a fixed order: sign-in
// problems per address, server problems, a send an earlier run cut off,
// the package-repository offer, the update and the crash-report question.
// Each takes exactly its own height, so the stack is 0 high when nothing
// needs the user.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: root
    objectName: "banner_stack"
    spacing: 0
    implicitHeight: sign_in_rows.implicitHeight + server_rows.implicitHeight + maybe_sent.implicitHeight
                    + apt.implicitHeight + update.implicitHeight + crash.implicitHeight

    Column {
        id: sign_in_rows
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        Repeater {
            model: Accounts.accounts
            AccountSignInRow {
                required property int index
                required property var row
                objectName: "sign_in_row_" + index
                label: row.label
                sign_in_problem: row.sign_in_problem
                width: root.width
                height: row.needs_sign_in ? 42 : 0
                visible: row.needs_sign_in
                onSign_in_requested: Accounts.reauth_account_index = index
            }
        }
    }
    Column {
        id: server_rows
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
        Repeater {
            model: Accounts.server_problems
            ServerProblemRow {
                required property int index
                required property var row
                objectName: "server_problem_" + index
                width: root.width
                height: 26
                problem: row
            }
        }
    }
    MaybeSentBanner {
        id: maybe_sent
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
    }
    AptRepositoryOffer {
        id: apt
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
    }
    UpdateBanner {
        id: update
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
    }
    CrashReportPrompt {
        id: crash
        Layout.fillWidth: true
        Layout.preferredHeight: implicitHeight
    }
}
