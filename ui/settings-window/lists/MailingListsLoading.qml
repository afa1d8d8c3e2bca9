// "Loading lists…" while the user's lists are on their way and none is
// shown yet.
import Kelvaran.Globals
import QtQuick

ListsLoadingRow {
    objectName: "lists_loading_row"
    labelled_row: true
    text: SettingsStrings.loading_lists(Language.language)
}
