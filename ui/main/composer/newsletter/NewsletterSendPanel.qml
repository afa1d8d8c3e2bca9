// The blue card shown while a mailing list is the draft's recipient: the
// list and its subscribers, in whose name and from which address each copy
// goes out, the notes that need the user's attention and the state of the
// sending-domain check. It only shows; opening or closing the list of
// domain checks is its one action.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

Rectangle {
    id: root
    property string list_name: ""
    property int subscriber_count: 0
    property string sender_name: ""
    property string sender_address: ""
    property string list_address: ""
    property bool via_google: false
    property bool other_recipients: false
    property bool has_attachments: false
    property int domain_check_state: 0
    // The check of the sending domain ended without a verdict.
    property bool domain_unchecked: false
    property string sending_domain: ""
    property bool sending_domain_ready: false
    property var domain_check_labels: null
    property var domain_check_statuses: null
    property var domain_check_details: null
    property bool domain_checks_expanded: false
    signal domain_checks_toggled()

    readonly property real language: Language.language
    readonly property bool singular: Math.abs(subscriber_count - 1) < 1e-6
        || (Math.abs(subscriber_count) < 1e-6 && Math.abs(language - 1) >= 1e-6 && Math.abs(language - 2) >= 1e-6)

    // Puts the values in place of %1 and %2 without reading the values again.
    function fill(pattern, first, second) {
        return pattern.split("%1").map(part => part.split("%2").join(second)).join(first)
    }

    height: notes.implicitHeight + 24
    radius: 8
    color: Palette.colors.selected_background
    border.width: 1
    border.color: Palette.colors.newsletter_border

    Column {
        id: notes
        x: 12
        y: 12
        width: root.width - 24
        spacing: 4
        Repeater {
            model: [
                { shown: true, strong: true, tone: 0,
                  text: root.fill(root.singular ? ComposerViewTexts.newsletter_header_one(root.language)
                                                : ComposerViewTexts.newsletter_header_many(root.language),
                                  root.list_name, String(root.subscriber_count)) },
                { shown: true, strong: false, tone: 1,
                  text: root.fill(ComposerViewTexts.newsletter_explanation(root.language), root.sender_name, root.sender_address) },
                { shown: root.list_address !== "", strong: false, tone: 2,
                  text: root.fill(ComposerViewTexts.newsletter_list_address_note(root.language), root.list_address, root.sender_address) },
                { shown: root.via_google, strong: false, tone: 2, text: ComposerViewTexts.newsletter_google_note(root.language) }
            ]
            delegate: Text {
                required property var modelData
                objectName: "newsletter_note"
                textFormat: Text.PlainText
                visible: modelData.shown
                width: notes.width
                text: modelData.text
                wrapMode: Text.WordWrap
                font.pointSize: 12.5 * 0.75
                font.weight: modelData.strong ? Font.DemiBold : Font.Normal
                color: modelData.tone === 0 ? Palette.colors.text_primary
                       : modelData.tone === 2 ? Palette.colors.warning_notice_text
                       : modelData.tone === 3 ? Palette.colors.danger
                       : modelData.tone === 4 ? Palette.colors.success_text : Palette.colors.text_secondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Accessible.ignored: !visible
            }
        }
        // What stands in the way of sending, then the domain check.
        NewsletterAloneNotice {
            visible: root.other_recipients
            width: notes.width
        }
        ListAttachmentsNotice {
            visible: root.has_attachments
            width: notes.width
        }
        DomainCheckingLine {
            visible: Math.abs(root.domain_check_state - 1) < 1e-6
            width: notes.width
        }
        PanelText {
            objectName: "domain_unchecked_line"
            visible: root.domain_unchecked && Math.abs(root.domain_check_state - 1) >= 1e-6
            width: notes.width
            strong: false
            text: ComposerViewTexts.newsletter_unchecked_note(Language.language)
        }
        Loader {
            objectName: "domain_check_slot"
            active: Math.abs(root.domain_check_state - 2) < 1e-6
            visible: active
            width: notes.width
            sourceComponent: SendingDomainReport {
                objectName: "domain_check_section"
                width: notes.width
                sending_domain: root.sending_domain
                sending_domain_ready: root.sending_domain_ready
                labels: root.domain_check_labels
                statuses: root.domain_check_statuses
                details: root.domain_check_details
                expanded: root.domain_checks_expanded
                onToggled: root.domain_checks_toggled()
            }
        }
    }
}
