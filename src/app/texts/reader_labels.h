// Labels of the reader: the kind of an attachment and its tile caption, the
// sentence of the security details panel, and where that panel goes.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

// A label and its value joined by the language's separator (" : " in
// French, ": " otherwise); an empty value keeps the separator.
std::string label_value_text(Lang lang, std::string_view label, std::string_view value);
// Header details, lists, outside services and reactions.
std::string me_label(Lang lang);
// 0 To, 1 Cc, 2 From, 3 on behalf of, 4 list, 5 importance, 6 sender's
// time, any other the message's folders.
std::string header_field_label(Lang lang, double kind);
std::string importance_label(Lang lang, bool high);
std::string mailing_list_label(Lang lang, std::string_view name, bool has_archive);
std::string open_in_text(Lang lang, std::string_view service);
std::string react_with_text(Lang lang, std::string_view emoji);

// Sender and signature warnings: titles and explanations by code (0 to 9,
// else empty); `detail` is read by codes 1 and 7.
std::string sender_check_text(Lang lang, double code, std::string_view detail);
std::string invalid_signature_label(Lang lang);
std::string partly_signed_label(Lang lang);
std::string similarity_text(Lang lang, std::string_view percent);
std::string auto_reply_label(Lang lang, std::string_view name, std::string_view until);

// Signature status labels of the security line and details.
std::string signed_by_text(Lang lang, std::string_view signer);
std::string signed_by_partial_text(Lang lang, std::string_view signer);
std::string signed_by_unverifiable_text(Lang lang, std::string_view signer);
std::string signature_unverifiable_text(Lang lang);
std::string partial_signature_note(Lang lang);
std::string validity_period_text(Lang lang, std::string_view start, std::string_view end);

// Encryption and key import. Undecryptable reasons: 0 personal certificate
// missing, 1 certificate not imported, 2 unsupported algorithm (detail), 3
// altered or wrong key, other unreadable. Key refusals: 0 sender not
// authenticated, 1 another address, 2 several keys, other unreadable. An
// import that failed shows its own error text instead.
std::string encryption_label(Lang lang, std::string_view scheme);
std::string encryption_description(Lang lang, std::string_view scheme);
std::string undecryptable_message_text(Lang lang, double reason, std::string_view detail);
// What stands under a message whose decryption failed: "Decryption failed",
// then the reason's text on a line of its own (the failure's detail appears
// only in the algorithm's text, as the algorithm's name), or, for a failure
// without a reason (a negative one), the language's colon and the
// failure's own text on the same line.
std::string decryption_failed_notice(Lang lang, double reason, std::string_view detail);
std::string key_added_text(Lang lang, std::string_view key);
std::string key_not_added_text(Lang lang, double reason);
std::string keyring_conflict_text(Lang lang, std::string_view address, std::string_view current_key,
                                  std::string_view announced_key);

// Header facts, conversation position, the sender's local time, the
// unverified-draft notice and the word for the user.
std::string sent_on_behalf_text(Lang lang, std::string_view sender, std::string_view author);
std::string conversation_position_text(Lang lang, std::string_view position, std::string_view count,
                                       std::string_view from, std::string_view date);
std::string offer_expired_text(Lang lang, std::string_view date);
// English writes a 24-hour clock, as the German and French forms do.
std::string sender_local_time_text(Lang lang, std::string_view hour, std::string_view minutes, std::string_view zone);
std::string unverified_draft_text(Lang lang);
std::string you_text(Lang lang);

// Drafts opened in the inline reply, online attachments, failures.
// Content codes: 0 formatting, 1 attachments, 2 Cc, 3 Bcc, other unreadable.
std::string draft_content_label(Lang lang, double code);
std::string draft_loss_text(Lang lang, std::string_view what);
std::string online_attachments_text(Lang lang, int count);
std::string render_failed_text(Lang lang, std::string_view detail);
// Above the text of a message whose page took too long to lay out.
std::string page_given_up_text(Lang lang);
// Above the text of a message whose page had no render thread to lay it out.
std::string page_without_thread_text(Lang lang);

// The bar standing for folded messages of a conversation: its text and what
// it announces.
std::string collapsed_messages_text(Lang lang, int count);
std::string collapsed_messages_accessible_text(Lang lang, int count);
// What the list of a conversation's messages announces: "Conversation, 3
// messages".
std::string conversation_list_label(Lang lang, int count);

// Kinds 1 to 10 (PDF, image, document, spreadsheet, presentation, archive,
// audio, video, text, invitation); any other kind is a plain file.
std::string attachment_kind_label(Lang lang, double kind);
// The kind label, " · ", then the size with its unit.
std::string attachment_caption(Lang lang, double kind, std::string_view size_text, int size_unit);

// Codes 0 to 16; any code above 16 is an unreadable signature.
std::string signature_status_text(Lang lang, int code);
// Empty for a negative code; the partial-signature sentence appended when
// only part of the message is signed.
std::string security_status_sentence(Lang lang, int code, bool partial_signature);

}  // namespace kelv::app::texts
