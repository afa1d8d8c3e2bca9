// The text builders of SharedTexts as QML functions: each takes the language
// number last, so that a binding passing Language.language follows a switch.
#pragma once

#include <QString>
#include <QStringList>

#include "app/ui/text_table.h"

namespace kelv::app::ui {

// Declares the functions QML calls for sentences and labels that need a value filled in or a case
// chosen, with TextTable's protected qt_text inherited for turning a catalogue key into a QString.
// The class adds no fields, properties or signals, so nothing here tells a binding that a text has
// changed; the binding runs again when something it read, such as the language number, changes.
// QML finds the functions by name at run time, so a rename or a new parameter order must be
// carried into the QML callers by hand: the C++ build does not report them.
class SharedTextsBuilders : public TextTable {
  Q_OBJECT

 public:
  using TextTable::TextTable;

  // The actions button of a message: the prefix, then the sender (or
  // "Unknown sender" when the name is empty).
  Q_INVOKABLE QString message_actions_label(const QString& name, double language) const;
  // QML converts a JavaScript number to fit an int parameter and drops the fraction, so 2.9
  // arrives as 2. Counts should be whole before the call.
  Q_INVOKABLE QString marked_read_count_text(int n, double language) const;
  Q_INVOKABLE QString marked_unread_count_text(int n, double language) const;
  Q_INVOKABLE QString processing_failed_count_text(int n, double language) const;
  Q_INVOKABLE QString expired_offers_cleaned_text(int n, double language) const;
  Q_INVOKABLE QString expired_offers_hint_text(int n, double language) const;
  Q_INVOKABLE QString sender_blocked_text(const QString& sender, double language) const;
  // Takes the count as well as the sender, unlike sender_blocked_text. The caller picks between
  // the two, since neither signature says whether a sweep took place.
  Q_INVOKABLE QString sender_blocked_swept_text(const QString& sender, int n, double language) const;
  Q_INVOKABLE QString moved_to_folder_text(const QString& folder, double language) const;
  Q_INVOKABLE QString filed_in_category_text(const QString& category, double language) const;
  // The category comes before the sender. Both are QStrings, so swapped arguments are accepted and
  // the sentence names them the wrong way round.
  Q_INVOKABLE QString sender_category_rule_text(const QString& category, const QString& sender,
                                                double language) const;
  // The count comes before the label here, while sender_blocked_swept_text takes its text first.
  // QML converts between numbers and strings on a call, so a mix-up need not raise an error.
  Q_INVOKABLE QString label_added_count_text(int n, const QString& label, double language) const;
  Q_INVOKABLE QString group_deleted_text(const QString& group, double language) const;
  // Has the same parameters as tracker_count_text further down. Calling one for the other raises
  // no error, so check which wording the place on screen needs.
  Q_INVOKABLE QString tracker_count_label(int n, double language) const;
  Q_INVOKABLE QString colon_join_text(const QString& a, const QString& b, double language) const;
  // The amount is text, so its rounding and decimal sign are settled before the call; the unit
  // travels separately as a number. A caller that formats the amount by language must have that
  // expression depend on the language too.
  Q_INVOKABLE QString size_with_unit(const QString& amount, double unit, double language) const;
  Q_INVOKABLE QString percent_text(const QString& number, double language) const;
  // Three of the five arguments are strings, and the count sits between the first two. Keep the
  // order of kind word, count, detail and target when adding a caller.
  Q_INVOKABLE QString list_action_text(const QString& kind_word, int count, const QString& detail,
                                       const QString& toast_target, double language) const;
  // The fallback is supplied by the caller, next to the role, as folder_display_name is given the
  // folder's own name.
  Q_INVOKABLE QString folder_role_name(const QString& role, const QString& fallback, double language) const;
  Q_INVOKABLE QString smart_category_label(const QString& id, double language) const;
  // The folder's translated name for the six roles, else its own name.
  Q_INVOKABLE QString folder_display_name(const QString& role, const QString& name, double language) const;
  // The composer's status sentence of a ComposerNotice (its fields).
  Q_INVOKABLE QString send_status_text(int kind, const QString& text, const QString& detail, int count,
                                       double language) const;
  // Reader header details, list line, outside services and reactions.
  Q_INVOKABLE QString me_label(double language) const;
  // The bar of folded conversation messages.
  Q_INVOKABLE QString collapsed_messages_text(int count, double language) const;
  // Kept apart from collapsed_messages_text so that the wording for assistive technology can
  // differ from the visible bar. Both take the same count, and a caller should pass the same value
  // to both.
  Q_INVOKABLE QString collapsed_messages_accessible_text(int count, double language) const;
  Q_INVOKABLE QString conversation_list_label(int count, double language) const;
  // The kind is a double because that is how QML holds numbers. An undefined property passed here
  // arrives as NaN, which compares unequal to any code, including itself.
  Q_INVOKABLE QString header_field_label(double kind, double language) const;
  // A bool leaves room for two cases. A third level of importance would need another parameter
  // type and a change in the callers.
  Q_INVOKABLE QString importance_label(bool high, double language) const;
  // The archive flag is separate from the name, so a list with an empty name can still report
  // whether it has an archive.
  Q_INVOKABLE QString mailing_list_label(const QString& name, bool has_archive, double language) const;
  Q_INVOKABLE QString open_in_text(const QString& service, double language) const;
  Q_INVOKABLE QString react_with_text(const QString& emoji, double language) const;
  // Signature status labels.
  Q_INVOKABLE QString signed_by_text(const QString& signer, double language) const;
  // The three signed_by functions take the same arguments, and none receives a verification
  // result. The caller decides which one applies, and a wrong choice would misstate how much of a
  // message the signature covers or whether it could be checked.
  Q_INVOKABLE QString signed_by_partial_text(const QString& signer, double language) const;
  Q_INVOKABLE QString signed_by_unverifiable_text(const QString& signer, double language) const;
  Q_INVOKABLE QString signature_unverifiable_text(double language) const;
  Q_INVOKABLE QString partial_signature_note(double language) const;
  // Start and end arrive as finished text. On a language switch the sentence is built again, but
  // the dates keep their old form unless the caller's own formatting also depends on the language.
  Q_INVOKABLE QString validity_period_text(const QString& start, const QString& end, double language) const;
  // Receipts, delivery reports and calendar answers in the reader.
  Q_INVOKABLE QString read_status_text(bool several, const QString& read, const QString& recipients, double language) const;
  // Reader first, then date, both as text, as in deleted_without_reading_text. With the same order
  // in both, a caller can switch between them without moving arguments.
  Q_INVOKABLE QString read_by_text(const QString& reader, const QString& date, double language) const;
  Q_INVOKABLE QString deleted_without_reading_text(const QString& reader, const QString& date, double language) const;
  Q_INVOKABLE QString deleted_unread_label(double language) const;
  Q_INVOKABLE QString others_count_text(int count, double language) const;
  Q_INVOKABLE QString receipt_requested_label(double language) const;
  // The flag travels beside the address because the address alone does not tell whether it differs
  // from the expected one; the comparison belongs to the caller.
  Q_INVOKABLE QString receipt_request_text(bool other_address, const QString& address, double language) const;
  Q_INVOKABLE QString not_delivered_text(const QString& recipient, double language) const;
  Q_INVOKABLE QString relayed_text(const QString& recipient, const QString& date, double language) const;
  Q_INVOKABLE QString retrying_text(const QString& text, double language) const;
  Q_INVOKABLE QString fix_address_label(double language) const;
  Q_INVOKABLE QString answer_sent_text(const QString& recipient, double language) const;
  Q_INVOKABLE QString answer_not_sent_text(const QString& error, double language) const;
  Q_INVOKABLE QString cancellation_sent_text(double language) const;
  Q_INVOKABLE QString cancellation_not_sent_text(const QString& error, double language) const;
  Q_INVOKABLE QString organized_by_text(const QString& organizer, double language) const;
  Q_INVOKABLE QString save_event_title(double language) const;
  // Sender and signature warnings, similarity and automatic replies.
  Q_INVOKABLE QString sender_check_text(double code, const QString& detail, double language) const;
  Q_INVOKABLE QString invalid_signature_label(double language) const;
  Q_INVOKABLE QString partly_signed_label(double language) const;
  Q_INVOKABLE QString similarity_text(const QString& percent, double language) const;
  Q_INVOKABLE QString auto_reply_text(const QString& name, const QString& until, double language) const;
  // Delivery reports.
  Q_INVOKABLE QString delivered_to_text(const QString& recipient, const QString& date, double language) const;
  // Takes its count as text, unlike the int counts of accepted_count_text and its neighbours. A
  // QML number passed here is turned into its plain digits, so 1200 arrives as "1200" without a
  // group separator.
  Q_INVOKABLE QString not_delivered_count_text(const QString& count, double language) const;
  Q_INVOKABLE QString delivery_state_label(double state, double language) const;
  // Numbered separately from delivery_state_label: a state code and a reason code are both
  // doubles, so passing one for the other goes unnoticed by the type check.
  Q_INVOKABLE QString delivery_failure_reason(double reason, double language) const;
  Q_INVOKABLE QString receipt_pending_text(double language) const;
  // Calendar invitation cards.
  Q_INVOKABLE QString event_kind_label(double kind, double language) const;
  Q_INVOKABLE QString untitled_event_label(double language) const;
  Q_INVOKABLE QString all_day_label(double language) const;
  Q_INVOKABLE QString calendar_answer_text(double code, double language) const;
  // Unlike calendar_answer_text, this one also takes a name, for an answer given by somebody other
  // than the reader.
  Q_INVOKABLE QString attendee_answer_text(double code, const QString& name, double language) const;
  Q_INVOKABLE QString accepted_count_text(int count, double language) const;
  Q_INVOKABLE QString maybe_count_text(int count, double language) const;
  Q_INVOKABLE QString declined_count_text(int count, double language) const;
  Q_INVOKABLE QString no_reply_count_text(int count, double language) const;
  Q_INVOKABLE QString attendee_count_text(int count, double language) const;
  // Drafts in the inline reply, online attachments, render failures.
  Q_INVOKABLE QString draft_content_label(double code, double language) const;
  // The text for what would be lost is an argument, so it must be fetched for the same language;
  // otherwise one sentence can mix two languages after a switch.
  Q_INVOKABLE QString draft_loss_text(const QString& what, double language) const;
  Q_INVOKABLE QString online_attachments_text(int count, double language) const;
  Q_INVOKABLE QString render_failed_text(const QString& detail, double language) const;
  // Encryption and key import.
  Q_INVOKABLE QString encryption_label(const QString& scheme, double language) const;
  Q_INVOKABLE QString encryption_description(const QString& scheme, double language) const;
  // The reason code selects by number while the detail carries free text. The detail is not a
  // catalogue text here, so a language switch does not translate it.
  Q_INVOKABLE QString undecryptable_message_text(double reason, const QString& detail, double language) const;
  Q_INVOKABLE QString key_added_text(const QString& key, double language) const;
  Q_INVOKABLE QString key_not_added_text(double reason, double language) const;
  // The current key comes before the announced one. Both are plain strings, so a swap is not
  // caught and would tell the user that the new key is the one already held.
  Q_INVOKABLE QString keyring_conflict_text(const QString& address, const QString& current_key, const QString& announced_key, double language) const;
  // Secure-transfer packages.
  Q_INVOKABLE QString package_check_title(double code, double language) const;
  // Takes the same code as package_check_title. Pass both the same value, or the heading and the
  // explanation describe different outcomes.
  Q_INVOKABLE QString package_check_detail(double code, double language) const;
  Q_INVOKABLE QString verified_sender_text(const QString& signer, double language) const;
  // Differs from verified_sender_text by name alone, with identical parameters. The check result
  // must be settled by the caller before it chooses one of them.
  Q_INVOKABLE QString unverified_sender_text(const QString& signer, double language) const;
  Q_INVOKABLE QString not_a_recipient_text(double language) const;
  Q_INVOKABLE QString legacy_package_text(double language) const;
  Q_INVOKABLE QString deferred_package_text(const QString& size, double language) const;
  Q_INVOKABLE QString files_count_text(int count, double language) const;
  // Header facts and conversation position.
  Q_INVOKABLE QString sent_on_behalf_text(const QString& sender, const QString& author, double language) const;
  // Position and count are text here, followed by two more strings, so four arguments in a row
  // have the same type and their order is the sole thing telling them apart.
  Q_INVOKABLE QString conversation_position_text(const QString& position, const QString& count, const QString& from, const QString& date, double language) const;
  Q_INVOKABLE QString offer_expired_text(const QString& date, double language) const;
  // Hour and minutes are separate strings. A QML number 5 passed for the minutes arrives as "5",
  // not "05", so the caller should pad the value itself.
  Q_INVOKABLE QString sender_local_time_text(const QString& hour, const QString& minutes, const QString& zone, double language) const;
  Q_INVOKABLE QString unverified_draft_text(double language) const;
  Q_INVOKABLE QString you_text(double language) const;
  // The account screens: outcome line (the test result's fields), security
  // choices and sign-in method names.
  Q_INVOKABLE QString server_settings_message(int kind, const QString& text, const QString& detail,
                                              double language) const;
  // Returns the whole list at once, and a language switch produces a new one. Code that remembers
  // a choice should keep its index rather than its label, because the label changes with the
  // language.
  Q_INVOKABLE QStringList security_choice_labels(double language) const;
  // The method is a number and not a position in security_choice_labels; the two describe
  // different settings.
  Q_INVOKABLE QString sign_in_method_label(double method, double language) const;
  // The remote-content banner, from a RemoteContentState's fields.
  Q_INVOKABLE QString remote_tracker_count_text(double kind, int trackers, bool gmail, double language) const;
  // The reason comes before the tracker count, and the two flags after it are gmail, then quota.
  // Swapped flags are both valid bools and raise no error.
  Q_INVOKABLE QString remote_images_status(double kind, const QString& reason, int trackers, bool gmail, bool quota,
                                           double language) const;
  // The second argument is the tracker names, where remote_images_status has the reason. Both are
  // strings, so copying a call from one to the other needs care.
  Q_INVOKABLE QString remote_images_explanation(double kind, const QString& tracker_names, int trackers, bool gmail,
                                                double language) const;
  // The link dialog's sentence for a resolution error code.
  Q_INVOKABLE QString resolve_error_text(const QString& code, double language) const;
  // The update banner's progress line from the Updater's properties.
  Q_INVOKABLE QString update_progress_text(double phase, bool delta, const QString& downloaded, double downloaded_unit,
                                           const QString& total, double total_unit, double language) const;
  Q_INVOKABLE QString invitation_sent_text(int guests, double language) const;
  Q_INVOKABLE QString invitation_update_sent_text(int guests, double language) const;
  Q_INVOKABLE QString invitation_not_sent_text(const QString& detail, double language) const;
  Q_INVOKABLE QString invalid_address_text(const QString& address, double language) const;
  // The subscriber count stands between the mailing and the list. Swapping the two names leaves
  // the types valid and reverses the sentence's meaning.
  Q_INVOKABLE QString mailing_started_text(const QString& mailing, int subscribers, const QString& list, double language) const;
  Q_INVOKABLE QString domain_bulk_status_text(const QString& domain, bool ready, double language) const;
  Q_INVOKABLE QString mailing_list_title_text(const QString& name, double language) const;
  Q_INVOKABLE QString reply_to_prompt_text(const QString& name, double language) const;
  Q_INVOKABLE QString reaction_not_sent_text(const QString& detail, double language) const;
  Q_INVOKABLE QString size_in_bytes_text(const QString& number, double language) const;
  // The number is text, so the division and rounding are done before the call, and the caller also
  // picks which of the three size functions matches the result.
  Q_INVOKABLE QString size_in_kilobytes_text(const QString& number, double language) const;
  Q_INVOKABLE QString size_in_megabytes_text(const QString& number, double language) const;
  Q_INVOKABLE QString attachment_saved_text(const QString& name, double language) const;
  Q_INVOKABLE QString save_failed_text(const QString& detail, double language) const;
  Q_INVOKABLE QString preview_failed_text(const QString& reason, double language) const;
  Q_INVOKABLE QString attachment_preview_limit_text(const QString& shown, const QString& total, double language) const;
  Q_INVOKABLE QString failed_status_text(const QString& detail, double language) const;
  Q_INVOKABLE QString label_and_detail_text(const QString& label, const QString& detail, double language) const;
  Q_INVOKABLE QString server_host_label(const QString& protocol, double language) const;
  Q_INVOKABLE QString server_port_label(const QString& protocol, double language) const;
  Q_INVOKABLE QString item_removed_text(const QString& name, double language) const;
  Q_INVOKABLE QString account_removal_failed_text(const QString& detail, double language) const;
  Q_INVOKABLE QString address_count_text(int n, double language) const;
  Q_INVOKABLE QString after_days_text(int n, double language) const;
  Q_INVOKABLE QString remove_item_text(const QString& name, double language) const;
  // The question is text alone; asking it and acting on the answer stay with the caller, as for
  // group_deletion_question.
  Q_INVOKABLE QString address_removal_question(const QString& email, double language) const;
  Q_INVOKABLE QString group_deletion_question(const QString& name, double language) const;
  Q_INVOKABLE QString signed_by_other_address_text(const QString& address, double language) const;
  Q_INVOKABLE QString tracker_count_text(int n, double language) const;
  // The reader's attachment list, digest view and PDF viewer.
  Q_INVOKABLE QString attachment_count_text(int n, double language) const;
  Q_INVOKABLE QString save_attachment_label(const QString& name, double language) const;
  Q_INVOKABLE QString digest_title_text(int n, double language) const;
  Q_INVOKABLE QString digest_reply_accessible_text(const QString& subject, double language) const;
  // Page and total are neighbouring ints, so 3 of 12 passed the wrong way round is accepted as 12
  // of 3.
  Q_INVOKABLE QString pdf_page_accessible_text(const QString& name, int page, int total, double language) const;
};

}  // namespace kelv::app::ui
