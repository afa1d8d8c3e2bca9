// The language choice every page of the account setup uses.
pragma Singleton
import Kelvaran.Globals
import QtQuick

QtObject {
    function tr(fr, en, de) {
        const n = Language.language
        if (Math.abs(n - 1) < 1e-6) return en
        if (Math.abs(n - 2) < 1e-6) return de
        return fr
    }
    // The notice record's sentence in the window's language.
    function notice_text(notice) {
        if (!notice || notice.kind === 0) return ""
        return SharedTexts.status_message_text(notice.kind, notice.text, notice.detail, 0, "", Language.language)
    }
    function shown(notice) { return !!notice && notice.kind !== 0 }
}
