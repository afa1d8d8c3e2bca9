// The panel's body while smart sorting is off: why it is needed, what it
// costs, and the button that turns it on (showing the progress, disabled,
// while it is being turned on).
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    objectName: "smart_sorting_offer"
    readonly property bool turning_on: Reader.similar_panel_state === SimilarPhase.TurningOn
    readonly property bool can_turn_on: Reader.similar_panel_state === SimilarPhase.SmartOff
    implicitHeight: column.implicitHeight + 40

    ColumnLayout {
        id: column
        x: 20
        y: 20
        width: root.width - 40
        spacing: 12
        Text {
            objectName: "smart_sorting_prompt"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: SharedTexts.enable_smart_sorting_hint(Language.language)
            font.pointSize: 13.5 * 0.75
            font.weight: Font.DemiBold
            color: Palette.colors.text_primary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Text {
            objectName: "smart_sorting_note"
            textFormat: Text.PlainText
            Layout.fillWidth: true
            text: SharedTexts.smart_sorting_explanation(Language.language)
            font.pointSize: 13 * 0.75
            color: Palette.colors.text_secondary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 32
            PushButton {
                objectName: "smart_sorting_button"
                kind: PushButton.Primary
                caption_announced: true
                height: 32
                width: Math.max(32, Math.min(implicitWidth, parent.width))
                enabled: root.can_turn_on
                label: root.turning_on ? ReplyTexts.smart_sorting_turning_on_label(Language.language)
                                       : ReplyTexts.smart_sorting_turn_on_label(Language.language)
                onClicked: Reader.turn_on_smart_sorting()
            }
        }
    }
}
