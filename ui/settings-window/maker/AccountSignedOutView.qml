// The account page while this device is signed out: the welcome choice,
// then the sign-in card with the sign-in or sign-up form or the code step.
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
            active: root.step === FormMode.Welcome
            visible: active
            Layout.fillWidth: true
            sourceComponent: Component { AccountWelcomeChoice {} }
        }
        Loader {
            active: root.step !== FormMode.Welcome
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Component { AccountSessionCard {} }
        }
    }
}
