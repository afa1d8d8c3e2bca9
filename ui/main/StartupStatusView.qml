// What the content area shows while the mailbox database is being opened:
// an hourglass (an alert circle once the opening failed) above one status line.
// When the cache file cannot be read with the key, a button offers to start
// over on an empty cache, which asks once more, saying what becomes of the
// old file, before it goes ahead.
import QtQuick
import Kelvaran.Globals as K
import Kelvaran.Widgets

Column {
    id: view
    objectName: "startup_view"
    property string text: ""
    property bool failed: false
    property bool offer_empty_cache: false
    signal empty_cache_confirmed()
    property bool asking: false
    onOffer_empty_cacheChanged: if (!offer_empty_cache) asking = false
    spacing: 10

    function tr(fr, en, de) {
        const n = K.Language.language
        if (Math.abs(n - 1) < 1e-6) return en
        if (Math.abs(n - 2) < 1e-6) return de
        return fr
    }

    Icon {
        objectName: "startup_icon"
        x: (view.width - 36) / 2
        size: 36
        source: view.failed ? "alert_circle" : "hourglass"
        tint: view.failed ? K.Palette.colors.startup_alert : K.Palette.colors.text_muted
    }

    Text {
        objectName: "startup_status_text"
        width: view.width
        text: view.text
        textFormat: Text.PlainText
        font.pixelSize: 15
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: K.Palette.colors.text_secondary
        Accessible.name: view.text
    }

    PushButton {
        objectName: "startup_empty_cache"
        visible: view.offer_empty_cache && !view.asking
        kind: PushButton.Neutral
        label: view.tr("Repartir d'un cache vide…", "Start with an empty cache…", "Mit leerem Cache beginnen…")
        width: Math.min(implicitWidth, view.width)
        height: 32
        x: Math.max(0, view.width - width) / 2
        onClicked: view.asking = true
    }

    Text {
        objectName: "startup_empty_cache_note"
        visible: view.offer_empty_cache && view.asking
        width: view.width
        text: view.tr("Le fichier illisible reste à côté, sous un nouveau nom. Vos comptes seront à ajouter de nouveau.",
                      "The unreadable file stays beside it, under a new name. You will need to add your accounts again.",
                      "Die unlesbare Datei bleibt unter neuem Namen daneben. Ihre Konten müssen neu hinzugefügt werden.")
        textFormat: Text.PlainText
        font.pixelSize: 13
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        color: K.Palette.colors.text_secondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Row {
        visible: view.offer_empty_cache && view.asking
        x: Math.max(0, view.width - width) / 2
        spacing: 8
        PushButton {
            objectName: "startup_empty_cache_cancel"
            label: view.tr("Annuler", "Cancel", "Abbrechen")
            height: 32
            onClicked: view.asking = false
        }
        PushButton {
            objectName: "startup_empty_cache_confirm"
            kind: PushButton.Primary
            label: view.tr("Repartir à vide", "Start empty", "Leer beginnen")
            height: 32
            onClicked: {
                view.asking = false
                view.empty_cache_confirmed()
            }
        }
    }
}
