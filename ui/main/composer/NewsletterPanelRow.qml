// The newsletter's sending panel in the header column, its inputs taken one
// by one from the Composer global; only the checks' folding flows back.
import Kelvaran.Globals
import QtQuick
import Kelvaran.Widgets

NewsletterSendPanel {
    objectName: "newsletter_panel"
    list_name: Composer.newsletter_list_name
    subscriber_count: Composer.newsletter_subscriber_count
    sender_name: Composer.newsletter_sender_name
    sender_address: Composer.newsletter_sender_address
    list_address: Composer.newsletter_list_address
    via_google: Composer.newsletter_gmail_sender
    other_recipients: Composer.newsletter_other_recipients
    has_attachments: Composer.newsletter_has_attachments
    domain_check_state: Composer.newsletter_domain_check
    domain_unchecked: Composer.newsletter_list_info_pending
    sending_domain: Composer.newsletter_domain_name
    sending_domain_ready: Composer.newsletter_domain_ok
    domain_check_labels: Composer.newsletter_dns_labels
    domain_check_statuses: Composer.newsletter_dns_states
    domain_check_details: Composer.newsletter_dns_details
    domain_checks_expanded: Composer.domain_checks_expanded
    onDomain_checks_toggled: Composer.domain_checks_expanded = !Composer.domain_checks_expanded
}
