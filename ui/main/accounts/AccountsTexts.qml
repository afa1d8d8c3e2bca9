// The language choice and the row reading every view of the accounts page
// and of the sign-in repair uses.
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
    // The row of `model` at `index`, or the empty row: empty texts, zero
    // numbers, false flags.
    readonly property var empty_row: ({
        id: "", email: "", display_name: "", initials: "", color: "transparent", sign_in_kind: 0, status: 0,
        needs_reconnect: false, sign_in_refused: false, incoming_host: "", incoming_port: "", outgoing_host: "",
        outgoing_port: "", incoming_security: 0, outgoing_security: 0, allow_invalid_certs: false,
        pop3_leave_on_server: false, pop3_delete_after_days: 0
    })
    function row_at(model, index) {
        if (!model || index < 0 || index >= model.count) return empty_row
        const r = model.get(index)
        return r === undefined || r === null ? empty_row : r
    }
    // The text with its %1 replaced by the value, taken as it is (an
    // address holding "%1" or "$&" stays unchanged).
    function fill(text, value) { return text.split("%1").join(value) }
    function same(a, b) { return Math.abs(a - b) < 1e-6 }
    function status_text(status) {
        return status ? SharedTexts.server_settings_message(status.kind, status.message, status.detail, Language.language) : ""
    }
}
