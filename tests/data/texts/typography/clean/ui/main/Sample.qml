// Made for the typography check: a join by the language's colon.
import QtQuick

Text {
    function tr(fr, en, de) { return fr }
    text: SharedTexts.colon_join_text(tr("Serveur", "Server", "Server"), "imap.example.org", Language.language)
}
