// "Loading subscribers…" while the first page of the open list's
// subscribers is on its way and none is shown yet.
import Kelvaran.Globals
import QtQuick

ListsLoadingRow {
    objectName: "subscribers_loading_row"
    text: SettingsStrings.loading_subscribers(Language.language)
}
