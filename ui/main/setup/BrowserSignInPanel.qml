// The page shown while a provider sign-in runs in the browser (outside the
// Google page): what to do, a bar that runs until the browser answers, and
// the setup's notice when there is one.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: panel
    objectName: "browser_sign_in_waiting"
    required property var setup
    spacing: 14

    HintText {
        objectName: "browser_sign_in_hint"
        width: panel.width
        font_size: 14.5
        font_weight: 600
        text: SharedTexts.finish_in_browser_text(Language.language)
    }
    ProgressBar {
        objectName: "browser_sign_in_bar"
        width: panel.width
        height: 6
        status_label: SharedTexts.finish_in_browser_text(Language.language)
    }
    Loader {
        active: panel.setup.win !== null && SetupTexts.shown(panel.setup.win.setup_notice)
        visible: active
        width: panel.width
        sourceComponent: NoticeBox {
            objectName: "setup_notice_box"
            width: panel.width
            text: SetupTexts.notice_text(panel.setup.win.setup_notice)
        }
    }
}
