// The offer of the wider search: the link, and under it what it tries and
// how long it may take.
import Kelvaran.Globals
import Kelvaran.Widgets
import QtQuick

Column {
    id: row
    objectName: "detection_search_further_part"
    spacing: 2
    LinkButton {
        objectName: "setup_search_further"
        height: 24
        font_size: 12.5
        text: SetupTexts.tr("Chercher plus loin", "Search further", "Weiter suchen")
        onClicked: Accounts.search_further()
    }
    HintText {
        objectName: "setup_search_further_hint"
        width: row.width
        font_size: 12
        color: Palette.colors.text_secondary
        text: SetupTexts.tr(" — recherche d'autres noms de serveur sous ce domaine (jusqu'à 30 s).",
                            " — trying other server names under this domain (up to 30 s).",
                            " — weitere Servernamen unter dieser Domain werden probiert (bis zu 30 s).")
    }
}
