// The package-repository area of the banner stack: the offer to add the
// maker's APT repository (add, later, never again), or once it was added
// the one-line confirmation.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "apt_area"
    readonly property int state_value: AptSource.apt_offer_state
    readonly property real offer_height: state_value === AptOfferState.Offered ? offer.implicitHeight : 0
    implicitHeight: state_value === AptOfferState.Hidden ? 0 : state_value === AptOfferState.Added ? 36 : offer_height
    clip: true

    // The outcome of the last attempt follows the sentence after a space:
    // the cancellation, or the failure's own text (only the space when the
    // failure came without one).
    readonly property string explanation: DesktopTexts.apt_offer_lead(Language.language)
        + DesktopTexts.apt_upgrade_command(Language.language) + DesktopTexts.apt_offer_tail(Language.language)
        + (AptSource.banner_step === AptBannerStep.Cancelled ? " " + DesktopTexts.apt_cancelled(Language.language)
           : AptSource.banner_step === AptBannerStep.Failed ? " " + AptSource.apt_error : "")

    Item {
        anchors.fill: parent
        visible: root.state_value !== AptOfferState.Hidden
        Rectangle {
            anchors.fill: parent
            color: Palette.colors.apt_background
        }
        Rectangle {
            y: root.height - 1
            width: root.width
            height: 1
            color: Palette.colors.apt_line
        }
        Loader {
            anchors.fill: parent
            active: root.state_value === AptOfferState.Added
            sourceComponent: AptAddedNotice {}
        }
        Item {
            width: root.width
            height: offer.implicitHeight
            y: (root.height - height) / 2
            clip: true
            visible: root.state_value === AptOfferState.Offered
            ColumnLayout {
                id: offer
                objectName: "apt_offer"
                x: 12
                width: Math.max(0, root.width - 24)
                spacing: 6
                Item { Layout.preferredHeight: 2 }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 8
                    Icon {
                        source: "package_check"
                        size: 15
                        tint: Palette.colors.apt_text
                        Layout.alignment: Qt.AlignTop
                        Layout.topMargin: 2
                    }
                    Text {
                        objectName: "apt_explanation"
                        textFormat: Text.PlainText
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        text: root.explanation
                        color: Palette.colors.apt_text
                        font.pixelSize: 13
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Layout.preferredHeight: 26
                    spacing: 6
                    Item { Layout.fillWidth: true }
                    AptButton {
                        objectName: "apt_decline"
                        busy: AptSource.apt_busy
                        label: SharedTexts.dont_ask_again_label(Language.language)
                        onClicked: AptSource.decline()
                    }
                    AptButton {
                        objectName: "apt_later"
                        busy: AptSource.apt_busy
                        label: SharedTexts.later_label(Language.language)
                        onClicked: AptSource.dismiss()
                    }
                    AptButton {
                        objectName: "apt_add"
                        primary: true
                        busy: AptSource.apt_busy
                        label: SharedTexts.add_repository_label(Language.language) + (AptSource.apt_busy ? "\u2026" : "")
                        onClicked: AptSource.add_repository()
                    }
                }
                Item { Layout.preferredHeight: 2 }
            }
        }
    }
}
