// The browser-session panel of the web version: the code typed from the
// browser (Idle, with the ended notice once Ended), the connecting line
// (Connecting), the code check with full or read-only access (Verifying) and
// the running session with its figures and Revoke (Active), with the long
// code to compare while a browser found through a short code is still held
// read-only.
import Kelvaran.Globals
import QtQuick
import QtQuick.Layouts
import Kelvaran.Widgets

FlowPanel {
    id: panel
    objectName: "web_session_panel"
    readonly property int state: WebSessionGlobal.session_state
    function at(value) { return panel.state === value }

    // The one sentence of each end code; the empty text for another code.
    function end_reason_text(code) {
        const l = Language.language
        switch (code) {
        case "revoked": return DevicesTexts.end_revoked(l)
        case "refused": return DevicesTexts.end_refused(l)
        case "idle": return DevicesTexts.end_idle(l)
        case "web_left":
        case "closed": return DevicesTexts.end_web_left(l)
        case "lost": return DevicesTexts.end_lost(l)
        case "replaced": return DevicesTexts.end_replaced(l)
        case "not_found": return DevicesTexts.end_not_found(l)
        case "expired": return DevicesTexts.end_expired(l)
        case "no_host": return DevicesTexts.end_no_host(l)
        case "fingerprint_mismatch": return DevicesTexts.end_fingerprint_mismatch(l)
        case "protocol": return DevicesTexts.end_protocol(l)
        case "crashed": return DevicesTexts.end_crashed(l)
        }
        return ""
    }

    component Slot: Loader {
        x: 16
        width: panel.width - 32
        visible: active
    }

    component WebSessionEndedNotice: RowLayout {
        // The web-session panel whose end_reason_text() names the reason.
        property Item session_panel: null
        objectName: "web_ended_notice"
        spacing: 8
        Text {
            Layout.fillWidth: true
            text: {
                const why = session_panel ? session_panel.end_reason_text(WebSessionGlobal.end_reason) : ""
                return why !== "" ? why : DevicesTexts.web_ended(Language.language)
            }
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font: Fonts.font("Nunito", 13, 400)
            color: Palette.colors.text_secondary
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        SettingsButton {
            objectName: "web_ended_ok"
            Layout.minimumWidth: 40
            text: DevicesTexts.ok(Language.language)
            onClicked: WebSessionGlobal.disconnect_browser()
        }
    }

    component WebSessionCodeCheckStep: ColumnLayout {
        objectName: "web_verify_view"
        spacing: 6
        SettingsBodyText {
            Layout.fillWidth: true
            color: Palette.colors.text_secondary
            text: DevicesTexts.web_verify(Language.language)
        }
        PairingCodeText {
            objectName: "web_verification_code"
            Layout.fillWidth: true
            Layout.preferredHeight: 52
            text: WebSessionGlobal.verification_code
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            SettingsChoiceChip {
                objectName: "web_allow_chip"
                text: DevicesTexts.web_allow(Language.language)
                onClicked: WebSessionGlobal.session_decision(false)
            }
            SettingsButton {
                objectName: "web_read_only_button"
                Layout.minimumWidth: 40
                Layout.alignment: Qt.AlignTop
                text: DevicesTexts.web_read_only(Language.language)
                onClicked: WebSessionGlobal.session_decision(true)
            }
            SettingsButton {
                objectName: "web_refuse_button"
                Layout.minimumWidth: 40
                Layout.alignment: Qt.AlignTop
                text: DevicesTexts.web_refuse(Language.language)
                onClicked: WebSessionGlobal.session_command()
            }
            Item { Layout.fillWidth: true }
        }
    }

    component WebSessionActiveView: RowLayout {
        function activity_text() {
            const l = Language.language
            const n = WebSessionGlobal.last_activity_amount
            if (WebSessionGlobal.last_activity_unit === AgeUnit.JustNow) return DevicesTexts.last_sync_now(l)
            if (WebSessionGlobal.last_activity_unit === AgeUnit.Minutes) return DevicesTexts.minutes_ago(l).arg(n)
            return DevicesTexts.hours_ago(l).arg(n)
        }
        function time_left_text() {
            const l = Language.language
            const mode = WebSessionGlobal.time_left
            // The value counts minutes (Minutes) or whole hours (Hours, and
            // any other kind), followed then by the minutes part on two digits.
            const value = WebSessionGlobal.minutes_left
            const minutes = WebSessionGlobal.time_left_minutes
            if (mode === WebTimeLeft.UnderAMinute) return DevicesTexts.web_less_than_minute(l)
            if (mode === WebTimeLeft.Minutes) return DevicesTexts.web_minutes(l).arg(value)
            return DevicesTexts.web_hours_minutes(l).arg(value).arg(minutes <= 9 ? "0" + minutes : minutes)
        }
        objectName: "web_active_view"
        spacing: 12
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2
            Text {
                objectName: "web_active_title"
                Layout.fillWidth: true
                text: WebSessionGlobal.read_only ? DevicesTexts.web_connected_read_only(Language.language)
                                                 : DevicesTexts.web_connected(Language.language)
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Fonts.font("Nunito", 13, 600)
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "web_active_details"
                Layout.fillWidth: true
                text: DevicesTexts.web_since(Language.language) + WebSessionGlobal.started_at
                      + DevicesTexts.web_last_activity(Language.language) + activity_text()
                      + DevicesTexts.web_locks(Language.language)
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Fonts.font("Nunito", 13, 400)
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
            Text {
                objectName: "web_time_left"
                Layout.fillWidth: true
                text: DevicesTexts.web_time_left(Language.language) + time_left_text()
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font: Fonts.font("Nunito", 13, 400)
                color: Palette.colors.text_muted
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
        SettingsButton {
            objectName: "web_revoke_button"
            Layout.minimumWidth: 40
            danger: true
            text: DevicesTexts.web_revoke(Language.language)
            onClicked: WebSessionGlobal.revoke_session()
        }
    }

    component WebSessionStartForm: ColumnLayout {
        id: start_form
        property Item session_panel: null
        objectName: "web_code_view"
        spacing: 6
        // Typed input is awaited: the keyboard goes to the code field.
        Component.onCompleted: web_field.settings_text_field_focus()
        Loader {
            objectName: "web_ended_slot"
            active: WebSessionGlobal.session_state === WebSessionState.Ended
            visible: active
            Layout.fillWidth: true
            Layout.preferredHeight: item ? item.implicitHeight : 0
            sourceComponent: WebSessionEndedNotice { session_panel: start_form.session_panel }
        }
        PairingCodePrompt {
            objectName: "web_code_label"
            text: SettingsStrings.code_in_browser(Language.language)
        }
        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: 36
            spacing: 8
            PairingCodeField {
                id: web_field
                objectName: "web_code_field"
                label: SettingsStrings.code_in_browser(Language.language)
                text: WebSessionGlobal.browser_code_input
                onEdited: (typed) => WebSessionGlobal.browser_code_input = typed
                onAccepted: WebSessionGlobal.pair_browser()
            }
            SettingsChoiceChip {
                objectName: "web_continue_chip"
                text: DevicesTexts.continue_label(Language.language)
                enabled: WebSessionGlobal.browser_code_input !== "" && !WebSessionGlobal.pairing_busy
                onClicked: WebSessionGlobal.pair_browser()
            }
        }
        SettingsStatusBadge {
            objectName: "web_error_badge"
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            attention: true
            text: WebSessionGlobal.pairing_detail !== "" ? WebSessionGlobal.pairing_detail
                                                         : start_form.session_panel ? start_form.session_panel.end_reason_text(WebSessionGlobal.pairing_error) : ""
        }
    }

    Slot {
        objectName: "web_connecting_slot"
        active: panel.at(WebSessionState.Connecting)
        sourceComponent: PairingStatusLine {
            objectName: "web_connecting_view"
            text: DevicesTexts.web_connecting(Language.language)
        }
    }
    Slot {
        objectName: "web_verify_slot"
        active: panel.at(WebSessionState.Verifying)
        sourceComponent: WebSessionCodeCheckStep {}
    }
    Slot {
        objectName: "web_active_slot"
        active: panel.at(WebSessionState.Active)
        sourceComponent: WebSessionActiveView {}
    }
    // A browser found through a short code writes nothing until the user has
    // compared this long code, which a relay cannot forge the way it could
    // the six digits.
    Slot {
        objectName: "web_check_slot"
        active: panel.at(WebSessionState.Active) && WebSessionGlobal.check_code !== ""
        sourceComponent: ColumnLayout {
            objectName: "web_check_view"
            spacing: 6
            SettingsBodyText {
                Layout.fillWidth: true
                color: Palette.colors.text_secondary
                text: DevicesTexts.web_check_long(Language.language)
            }
            Text {
                objectName: "web_check_code"
                property string code: WebSessionGlobal.check_code
                Layout.fillWidth: true
                text: code
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.family: Fonts.mono_family
                font.pixelSize: 17
                font.weight: 700
                font.letterSpacing: 1
                color: Palette.colors.text_primary
                Accessible.role: Accessible.StaticText
                Accessible.name: DevicesTexts.verification_prefix(Language.language) + code
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8
                SettingsChoiceChip {
                    objectName: "web_check_match_button"
                    text: DevicesTexts.web_check_match(Language.language)
                    onClicked: WebSessionGlobal.confirm_check()
                }
                Item { Layout.fillWidth: true }
            }
        }
    }
    Slot {
        objectName: "web_code_slot"
        active: panel.at(WebSessionState.Idle) || panel.at(WebSessionState.Ended)
        sourceComponent: WebSessionStartForm { session_panel: panel }
    }
}
