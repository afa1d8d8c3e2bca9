// The import of the file's addresses: possible once the consent is given
// and while no import runs.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

RowLayout {
    // The import card, whose found count and counting rule the label uses.
    property var card
    implicitHeight: 34
    spacing: 0
    SettingsChoiceChip {
        objectName: "csv_import_button"
        enabled: !ListsGlobal.import_running && ListsGlobal.import_consent !== ""
        text: (card.one(card.found) ? ListsTexts.import_button_one(Language.language)
                                    : ListsTexts.import_button_many(Language.language)).replace("%1", card.found)
        onClicked: ListsGlobal.start_import()
    }
    Item { Layout.fillWidth: true }
}
