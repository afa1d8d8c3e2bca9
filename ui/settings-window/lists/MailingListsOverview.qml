// The overview of the user's lists: the card that explains them, the line
// of a failed load, then the loading line, the lists to choose from, or
// the way to ask for one.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets
import QtQuick.Layouts

Item {
    id: root
    objectName: "lists_overview"
    readonly property int count: ListsGlobal.lists ? ListsGlobal.lists.count : 0
    readonly property string error: ListsGlobal.lists_error

    implicitHeight: column.implicitHeight


    ColumnLayout {
        id: column
        width: root.width
        spacing: 16
        ListsCard {
            objectName: "lists_intro_card"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            SettingsCardTitle {
                font_size: 14.5
                text: ListsTexts.overview_title(Language.language)
            }
            SettingsBodyText {
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                font_size: 13
                color: Palette.colors.text_secondary
                text: ListsTexts.overview_intro(Language.language)
            }
        }
        SettingsStatusBadge {
            objectName: "lists_error_line"
            Layout.fillWidth: true
            alert: true
            text: root.error
        }
        ListsPart {
            shown: ListsGlobal.lists_loading && root.count === 0 && root.error === ""
            sourceComponent: Component { MailingListsLoading {} }
        }
        ListsPart {
            shown: root.count > 0 && root.error === ""
            sourceComponent: Component { MailingListsGroup {} }
        }
        ListsPart {
            shown: !ListsGlobal.lists_loading && root.count === 0 && root.error === ""
            sourceComponent: Component { MailingListsNone {} }
        }
    }
}
