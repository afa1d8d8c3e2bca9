// The maker service as this installation uses it, in the advanced part of
// the help page: the error of the last check in its inset, the usage
// counters and the old API key, each only while there is something to say. The page shows
// the section only while one of them is there.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Column {
    id: root
    objectName: "service_section"
    readonly property string error_code: SettingsState.api_error_code
    readonly property string error_text: error_code === "invalid_api_key"
                                         ? GeneralSettingsTexts.api_error_invalid_key(Language.language)
                                         : error_code === "rate_limited"
                                           ? GeneralSettingsTexts.api_error_rate_limited(Language.language)
                                           : error_code

    SettingsSection {
        width: root.width
        title: GeneralSettingsTexts.service_title(Language.language)
    }
    SettingsCard {
        objectName: "service_card"
        width: root.width
        clip: true
        line_inset: 0
        // The error of the last check, 16 px inside its inset; without an
        // error there is no inset, so the card opens on its first row.
        Loader {
            id: error_slot
            objectName: "service_error_slot"
            width: parent.width
            active: root.error_code !== ""
            visible: active
            sourceComponent: Item {
                id: inset
                objectName: "service_inset"
                implicitHeight: message.implicitHeight + 32
                height: implicitHeight
                Text {
                    id: message
                    objectName: "service_error_text"
                    x: 16
                    y: 16
                    width: Math.max(0, inset.width - 32)
                    text: root.error_text
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: Fonts.font("Nunito", 12.5, 400)
                    color: Palette.colors.service_error_text
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
        }
        Loader {
            objectName: "service_usage_slot"
            width: parent.width
            active: SettingsState.usage_available
            visible: active
            sourceComponent: ServiceUsageCounters {}
        }
        Loader {
            objectName: "old_api_key_slot"
            width: parent.width
            active: SettingsState.has_api_key
            visible: active
            // At least a full line in this card, whatever the row asks for.
            height: item ? Math.max(52, item.implicitHeight) : 0
            sourceComponent: OldApiKeyRow {}
        }
    }
    SettingsGroup {
        width: root.width
        note: ""
    }
}
