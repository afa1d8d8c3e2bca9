// Adding one subscriber by hand: address and optional name side by side,
// then how this person gave their consent, which is kept as its proof.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ListsCard {
    id: root
    objectName: "add_subscriber_form"
    Layout.preferredHeight: implicitHeight
    readonly property bool ready: !ListsGlobal.new_subscriber_busy && ListsGlobal.new_subscriber_address !== ""
                                  && ListsGlobal.new_subscriber_consent !== ""

    SettingsCardTitle { text: ListsTexts.add_title(Language.language) }
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        SettingsTextField {
            objectName: "add_subscriber_address"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 36
            placeholder: ListsTexts.add_address_placeholder(Language.language)
            label: ListsTexts.add_address_label(Language.language)
            text: ListsGlobal.new_subscriber_address
            onTextChanged: if (ListsGlobal.new_subscriber_address !== text) ListsGlobal.new_subscriber_address = text
            onAccepted: ListsGlobal.add_subscriber()
        }
        SettingsTextField {
            objectName: "add_subscriber_name"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            Layout.preferredHeight: 36
            placeholder: ListsTexts.add_name_placeholder(Language.language)
            label: ListsTexts.add_name_label(Language.language)
            text: ListsGlobal.new_subscriber_name
            onTextChanged: if (ListsGlobal.new_subscriber_name !== text) ListsGlobal.new_subscriber_name = text
            onAccepted: ListsGlobal.add_subscriber()
        }
    }
    // The question, the proof and the hint read as one block.
    Column {
        objectName: "add_subscriber_consent_block"
        Layout.fillWidth: true
        // A positioner, not a layout: the hint re-measures its lines when it
        // gets its width, and the block follows at once.
        spacing: 4
        Text {
            objectName: "add_subscriber_consent_label"
            width: parent.width
            text: ListsTexts.consent_question_one(Language.language)
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: Fonts.font("Nunito", 12.5, 600)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsTextField {
            objectName: "add_subscriber_consent"
            width: parent.width
            height: 36
            placeholder: ListsTexts.add_consent_placeholder(Language.language)
            label: ListsTexts.consent_question_one(Language.language)
            text: ListsGlobal.new_subscriber_consent
            onTextChanged: if (ListsGlobal.new_subscriber_consent !== text) ListsGlobal.new_subscriber_consent = text
            onAccepted: ListsGlobal.add_subscriber()
        }
        SettingsBodyText {
            width: parent.width
            height: implicitHeight
            font_size: 12
            color: Palette.colors.text_muted
            text: ListsTexts.add_hint(Language.language)
        }
    }
    SettingsStatusBadge {
        objectName: "add_subscriber_error"
        Layout.fillWidth: true
        alert: true
        text: ListsGlobal.new_subscriber_error
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: 34
        spacing: 0
        SettingsChoiceChip {
            objectName: "add_subscriber_button"
            enabled: root.ready
            text: ListsTexts.add_button(Language.language)
            onClicked: ListsGlobal.add_subscriber()
        }
        Item { Layout.fillWidth: true }
    }
}
