// The action bar's Delivery notice toggle: it flips the draft's request for
// delivery status notifications, which the application reads at sending.
import Kelvaran.Globals
import QtQuick

ComposerOptionButton {
    objectName: "delivery_notice_button"
    icon: "package_check"
    accessible_text: SharedTexts.delivery_notice_label(Language.language)
    hint: SharedTexts.delivery_notice_hint(Language.language)
    active: Composer.request_delivery_notification
    onClicked: Composer.request_delivery_notification = !Composer.request_delivery_notification
}
