// The "Encryption" block of an address's page: one details block per
// S/MIME certificate stored for the address; without one, the row that
// offers to import one; once a file is chosen, the password form; after a
// failure, the failure's text. It owns the typed password, which outlives
// the form while the page stays.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Item {
    id: enc_section
    property string certificate_password: ""
    readonly property int count: SettingsState.certificates ? SettingsState.certificates.count : 0

    implicitHeight: caption.implicitHeight + card.height + group.implicitHeight

    SettingsSection {
        id: caption
        width: enc_section.width
        title: AddressTexts.encryption_title(Language.language)
    }
    AddressCard {
        id: card
        objectName: "encryption_card"
        y: caption.implicitHeight
        width: enc_section.width
        height: stack.implicitHeight + 2
        Column {
            id: stack
            width: parent.width
            Repeater {
                model: SettingsState.certificates
                delegate: CertificateRow {
                    required property int index
                    required property var model
                    objectName: "certificate_" + index
                    width: stack.width
                    row_index: index
                    addresses: model.addresses
                    fingerprint: model.fingerprint
                    summary: model.summary
                    subject: model.subject
                    issuer: model.issuer
                    validity: model.validity
                }
            }
            Loader {
                objectName: "certificate_missing_slot"
                active: enc_section.count === 0
                visible: active
                width: stack.width
                sourceComponent: NoCertificateRow {}
            }
            Loader {
                objectName: "certificate_form_slot"
                active: SettingsState.certificate_file_name !== ""
                visible: active
                width: stack.width
                sourceComponent: CertificateImportStep {
                    section: enc_section
                }
            }
            Loader {
                objectName: "certificate_error_slot"
                active: SettingsState.certificate_import_error !== ""
                visible: active
                width: stack.width
                sourceComponent: CertificateImportError {}
            }
        }
    }
    SettingsGroup {
        id: group
        y: caption.implicitHeight + card.height
        width: enc_section.width
        note: ""
    }
}
