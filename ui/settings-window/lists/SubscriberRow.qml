// One subscriber: the address (with "pending" until confirmed), the name,
// how the consent was given, and the Unsubscribe and Erase buttons, which
// only open the confirmation under the row.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

Item {
    id: root
    required property int index
    required property string email
    required property string name
    required property string date
    required property string source
    required property int channel
    required property bool pending
    readonly property bool confirming: ListsGlobal.pending_subscriber === index
    readonly property int kind: ListsGlobal.pending_subscriber_action

    objectName: "subscriber_row_" + index
    // The divider above every row but the first adds its pixel to the row.
    readonly property int divider: index > 0 ? 1 : 0
    implicitHeight: divider + column.implicitHeight

    function channel_word(language) {
        if (channel === 1) return ListsTexts.channel_import(language)
        if (channel === 2) return ListsTexts.channel_form(language)
        if (channel === 3) return ListsTexts.channel_mail(language)
        return ListsTexts.channel_manual(language)
    }

    Rectangle {
        objectName: "subscriber_divider_" + root.index
        visible: root.divider > 0
        width: root.width
        height: root.divider
        color: Palette.colors.border_subtle
    }
    ColumnLayout {
        id: column
        y: root.divider
        width: root.width
        spacing: 0
        Item {
            id: line
            objectName: "subscriber_content_" + root.index
            Layout.fillWidth: true
            Layout.preferredHeight: Math.max(texts.implicitHeight, 32) + 24
            Column {
                id: texts
                objectName: "subscriber_texts_" + root.index
                x: 16
                y: 12
                width: Math.max(0, line.width - 16 - 8 - actions.width - 12)
                spacing: 1
                Item {
                    width: texts.width
                    height: address.implicitHeight
                    Text {
                        id: address
                        width: Math.min(implicitWidth, texts.width - (pending_label.visible ? pending_label.implicitWidth + 8 : 0))
                        text: root.email
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font: Fonts.font("Nunito", 13.5, 600)
                        color: Palette.colors.text_primary
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    Loader {
                        id: pending_label
                        active: root.pending
                        visible: active
                        x: address.width + 8
                        anchors.verticalCenter: address.verticalCenter
                        sourceComponent: Component { SubscriberPendingLabel { row_index: root.index } }
                    }
                }
                Loader {
                    active: root.name !== ""
                    visible: active
                    width: texts.width
                    sourceComponent: Component { SubscriberNameLine { width: texts.width; name: root.name } }
                }
                Text {
                    objectName: "subscriber_consent_" + root.index
                    width: texts.width
                    text: TextFill.fill(ListsTexts.consent_line(Language.language),
                                        [root.channel_word(Language.language), root.date, root.source])
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font: Fonts.font("Nunito", 12, 400)
                    color: Palette.colors.text_muted
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                }
            }
            Row {
                id: actions
                anchors.right: parent.right
                anchors.rightMargin: 12
                y: 12
                spacing: 8
                SettingsButton {
                    objectName: "subscriber_unsubscribe_" + root.index
                    enabled: !root.confirming
                    icon: "user_minus"
                    text: ListsTexts.unsubscribe(Language.language)
                    onClicked: ListsGlobal.ask_subscriber_action(root.index, 1)
                }
                SquareIconButton {
                    objectName: "subscriber_erase_" + root.index
                    size: 32
                    icon_size: 16
                    icon_color: Palette.colors.text_secondary
                    faded_when_disabled: true
                    enabled: !root.confirming
                    icon: "trash"
                    label: TextFill.fill(ListsTexts.erase_label(Language.language), [root.email])
                    onClicked: ListsGlobal.ask_subscriber_action(root.index, 2)
                }
            }
        }
        Loader {
            objectName: "subscriber_confirmation_" + root.index
            active: root.confirming
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: Component {
                SubscriberRemovalConfirmation { row_index: root.index; email: root.email; kind: root.kind }
            }
        }
        // The panel keeps 12 px of its own below its buttons and the row adds
        // 12 more before the next row.
        Item {
            Layout.preferredHeight: root.confirming ? 12 : 0
        }
    }
}
