// The outcome of a finished import: who was subscribed or awaits
// confirmation, and who was left out and why.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

SettingsStatusBadge {
    // The import card, whose counting words this summary shares.
    property var card
    objectName: "csv_result"
    text: format_import_result()

    function format_import_result() {
        const s = ListsGlobal.import_subscribed
        let t = (card.one(s) ? ListsTexts.result_one(Language.language) : ListsTexts.result_many(Language.language)).replace("%1", s)
        if (ListsGlobal.import_awaiting_confirmation > 0)
            t += ListsTexts.result_pending(Language.language).replace("%1", ListsGlobal.import_awaiting_confirmation)
        if (ListsGlobal.import_unsubscribed_left_out > 0)
            t += ", " + card.count_noun(ListsGlobal.import_unsubscribed_left_out, "unsubscribed_one", "unsubscribed_many")
        if (ListsGlobal.import_duplicates > 0)
            t += ", " + card.count_noun(ListsGlobal.import_duplicates, "result_duplicate_one", "result_duplicate_many")
        if (ListsGlobal.import_invalid > 0)
            t += ", " + card.count_noun(ListsGlobal.import_invalid, "invalid_one", "invalid_many")
        if (ListsGlobal.import_not_imported_full > 0)
            t += ListsTexts.result_full(Language.language).replace("%1", ListsGlobal.import_not_imported_full)
        return t + "."
    }
}
