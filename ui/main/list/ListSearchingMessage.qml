// What an empty list says while a search runs and no result has come yet.
import Kelvaran.Globals
import QtQuick

ListEmptyMessage {
    text: SharedTexts.searching_text(Language.language)
}
