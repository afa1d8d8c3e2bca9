// The account page while this device is signed out: the welcome choice
// (step 0), then the sign-in card with the sign-in or sign-up form (steps 1
// and 2) or the code step (3).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts

Item {
    id: root
    objectName: "signed_out_account_page"
    readonly property int step: AccountSessionGlobal.form_mode
    readonly property bool dark: Theme.dark

    implicitHeight: column.implicitHeight

    ColumnLayout {
        id: column
        width: root.width
        spacing: 16

        Loader {
            active: root.step === 0
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component { AccountWelcomeChoice {} }
        }
        Loader {
            active: root.step !== 0
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Component { AccountSessionCard {} }
        }
    }
}
