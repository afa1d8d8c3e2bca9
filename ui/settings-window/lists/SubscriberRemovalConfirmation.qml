// Under a subscriber whose Unsubscribe or Erase was pressed: the question
// with the address, then the button that carries the removal out and
// Cancel. Nothing is removed before the first is pressed. It holds the
// keyboard while it asks; Escape cancels.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

ModalScope {
    id: root
    property int row_index: 0
    property string email: ""
    // 1 unsubscribes, any other value erases.
    property int kind: 1
    implicitHeight: column.implicitHeight
    Accessible.role: Accessible.Dialog
    Accessible.name: question.text
    onEscape_pressed: ListsGlobal.cancel_subscriber_action()

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 8
        Text {
            id: question
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: TextFill.fill(root.kind === 1 ? ListsTexts.confirm_unsubscribe(Language.language)
                                                : ListsTexts.confirm_erase(Language.language), [root.email])
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Fonts.font("Nunito", 13, 400)
            color: Palette.colors.text_primary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            spacing: 8
            SettingsButton {
                objectName: "subscriber_confirm_" + root.row_index
                Layout.minimumWidth: 40
                danger: true
                text: root.kind === 1 ? SettingsStrings.unsubscribe(Language.language) : ListsTexts.erase(Language.language)
                onClicked: ListsGlobal.confirm_subscriber_action()
            }
            SettingsButton {
                objectName: "subscriber_cancel_" + root.row_index
                Layout.minimumWidth: 40
                text: SettingsStrings.newsletters_cancel(Language.language)
                onClicked: ListsGlobal.cancel_subscriber_action()
            }
            Item { Layout.fillWidth: true }
        }
    }
}
