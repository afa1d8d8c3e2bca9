// The outcome of the last save of an address's servers, at the foot of the
// servers form: the refused value, the failure or the confirmation.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

NoticeBox {
    objectName: "server_settings_notice"
    warning: false
    text: AccountsTexts.status_text(Accounts.server_test_result)
}
