// The subscribers card without rows: nothing matches the search, or the
// list has nobody yet.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

SettingsMutedText {
    objectName: "subscribers_empty"
    text: ListsGlobal.subscriber_search !== "" ? ListsTexts.empty_match(Language.language)
                                               : ListsTexts.empty_none(Language.language)
}
