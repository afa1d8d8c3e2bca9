// "Show more (N remaining)": the next page of the open list's
// subscribers; unavailable while a page is being loaded.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsButton {
    property int remaining: 0
    objectName: "show_more_subscribers"
    enabled: !ListsGlobal.subscribers_loading
    text: ListsTexts.show_more(Language.language).replace("%1", remaining)
    onClicked: ListsGlobal.show_more_subscribers()
}
