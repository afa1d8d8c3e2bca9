// A Cc (field 1) or Bcc (field 2) row under the To row: a recipient field
// over that list's chips, suggestions and typed text in the Composer global.
import Kelvaran.Globals
import QtQuick

RecipientField {
    id: root
    objectName: field_index === 2 ? "bcc_field" : "cc_field"
    field_index: 1
    height: 40
    label: field_index === 2 ? SharedTexts.bcc_label(Language.language) : SharedTexts.cc_label(Language.language)
    recipients: field_index === 2 ? Composer.bcc_recipients : Composer.cc_recipients
    suggestions: field_index === 2 ? Composer.bcc_suggestions : Composer.cc_suggestions
}
