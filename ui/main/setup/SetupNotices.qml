// The notices the setup's pages share: an abandoned browser sign-in and the
// setup's own notice (server texts shown as they came). The Google page
// shows its notice above the abandoned one.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: box
    required property var setup
    property bool notice_first: false
    spacing: 8
    Component {
        id: abandoned
        NoticeBox {
            objectName: "setup_google_abandoned"
            width: box.width
            text: SharedTexts.browser_no_response_error(Language.language)
        }
    }
    Loader {
        active: !box.notice_first && Accounts.browser_sign_in_abandoned
        visible: active
        width: box.width
        sourceComponent: abandoned
    }
    Loader {
        active: box.setup.win !== null && SetupTexts.shown(box.setup.win.setup_notice)
        visible: active
        width: box.width
        sourceComponent: NoticeBox {
            objectName: "setup_notice_box"
            width: box.width
            text: SetupTexts.notice_text(box.setup.win.setup_notice)
        }
    }
    Loader {
        active: box.notice_first && Accounts.browser_sign_in_abandoned
        visible: active
        width: box.width
        sourceComponent: abandoned
    }
}
