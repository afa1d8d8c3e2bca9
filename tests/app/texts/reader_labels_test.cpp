// Attachment kind labels and captions, the security sentence and the
// security panel's placement.
#include <gtest/gtest.h>

#include <string>

#include "app/texts/reader_labels.h"

namespace kelv::app::texts {
namespace {

// Pins the exact wording of the reader's labels and sentences in English, French and German, from
// attachment captions to signature states. Apart from the last test, each one builds a table whose
// rows call a formatter and hold the text expected from it, then compares the two in a loop. The
// rows share no state, so their order carries no meaning. Many rows pass an empty value or an
// unlisted code on purpose, to fix what the reader shows in those cases.
TEST(ReaderLabels, AttachmentKindsAndCaptions) {
  struct Case {
    // Both sides are strings compared by content, so accents, blanks and punctuation have to match
    // byte for byte.
    std::string got, expected;
  };
  // Kinds 0, 11 and -1 all end in the generic word for a file, and 2.0000001 has to give the label
  // of kind 2. In a caption the last argument picks the unit: 1 gives KB (Ko in French), while -1
  // and 3 both give MB. Kind 4 with "12" and unit 1 therefore reads "Spreadsheet · 12 KB"; the
  // size arrives already written as text.
  const Case cases[] = {
      {attachment_kind_label(Lang::Fr, 0), "Fichier"},
      {attachment_kind_label(Lang::En, 11), "File"},
      {attachment_kind_label(Lang::De, -1), "Datei"},
      {attachment_kind_label(Lang::De, 1), "PDF"},
      {attachment_kind_label(Lang::Fr, 7), "Audio"},
      {attachment_kind_label(Lang::De, 2), "Bild"},
      {attachment_kind_label(Lang::En, 2.0000001), "Image"},
      {attachment_caption(Lang::En, 4, "12", 1), "Spreadsheet \u00b7 12 KB"},
      {attachment_caption(Lang::Fr, 4, "12", 1), "Tableur \u00b7 12 Ko"},
      {attachment_caption(Lang::De, 10, "3", -1), "Einladung \u00b7 3 MB"},
      {attachment_caption(Lang::En, 10, "3", 3), "Invitation \u00b7 3 MB"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ReaderLabels, HeaderListServiceAndReactionTexts) {
  struct Case {
    std::string got, expected;
  };
  const Case cases[] = {
      {header_field_label(Lang::En, 7), "Folders"},
      {header_field_label(Lang::En, -1), "Folders"},
      {header_field_label(Lang::Fr, 0), "À :"},
      {header_field_label(Lang::Fr, 1), "Cc :"},
      {header_field_label(Lang::Fr, 2), "De :"},
      {header_field_label(Lang::De, 6), "Zeit beim Absender"},
      {header_field_label(Lang::En, 3.0000001), "On behalf of"},
      {importance_label(Lang::De, true), "Wichtig"},
      {importance_label(Lang::Fr, false), "Peu important"},
      {mailing_list_label(Lang::En, "dev", false), "List dev"},
      {mailing_list_label(Lang::De, "dev", true), "Liste dev · Archiv der Liste ansehen"},
      {open_in_text(Lang::De, "Drive"), "In Drive öffnen"},
      {open_in_text(Lang::Fr, "Drive"), "Ouvrir dans Drive"},
      {react_with_text(Lang::En, "👍"), "React with 👍"},
      {react_with_text(Lang::De, "👍"), "Mit 👍 reagieren"},
      {me_label(Lang::De), "Ich"},
      {label_value_text(Lang::Fr, "ann@x.org", ""), "ann@x.org : "},
      {label_value_text(Lang::En, "ann@x.org", "mailbox full"), "ann@x.org: mailbox full"},
      {label_value_text(Lang::De, "", "voll"), ": voll"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ReaderLabels, SenderChecksAndSmallLabels) {
  struct Case {
    std::string got, expected;
  };
  // Codes 10 and -1 give an empty string, so there is no warning to show. Code 0 leaves its last
  // argument out, while 1 and 7 insert it unchanged, and an empty one leaves a gap in the
  // sentence. For auto_reply_label only a truly empty date selects the wording without a date: a
  // single blank still counts as one and gives "Ana: away until  ".
  const Case cases[] = {
      {sender_check_text(Lang::En, 10, "x"), ""},
      {sender_check_text(Lang::De, -1, "x"), ""},
      {sender_check_text(Lang::En, 0, "ignored"), "This sender could not be verified"},
      {sender_check_text(Lang::En, 1, ""),
       "Your mail server could not confirm that this message really comes from . Be wary of links, attachments and "
       "payment requests."},
      {sender_check_text(Lang::De, 1, "bank.de"),
       "Ihr Mailserver konnte nicht bestätigen, dass diese Nachricht wirklich von bank.de stammt. Seien Sie vorsichtig "
       "bei Links, Anhängen und Zahlungsaufforderungen."},
      {sender_check_text(Lang::Fr, 7, "a@b"), "Signé par une autre adresse que l'expéditeur (a@b)"},
      {sender_check_text(Lang::En, 5, ""), "The signature does not match: the message or the signature was modified."},
      {similarity_text(Lang::En, "87"), "Similarity: 87%"},
      {similarity_text(Lang::Fr, "87"), "Proximité : 87 %"},
      {auto_reply_label(Lang::En, "Ana", " "), "Ana: away until  "},
      {auto_reply_label(Lang::Fr, "Ana", ""), "Ana : réponse automatique"},
      {auto_reply_label(Lang::De, "Ana", "3. Mai"), "Ana: abwesend bis 3. Mai"},
      {partly_signed_label(Lang::En), "Signed \u2014 only part of the message"},
      {invalid_signature_label(Lang::De), "Ungültige Signatur"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ReaderLabels, HeaderFactsAndConversation) {
  struct Case {
    std::string got, expected;
  };
  // Numbers and times arrive as finished text: the minutes "05" bring their own leading zero, and
  // the hour "9" gets none. The language decides how they are joined, so 9 and 05 become "9:05
  // Uhr" in German and "9 h 05" in French. language_of(3) has to lead to the French texts.
  const Case cases[] = {
      {conversation_position_text(Lang::En, "2", "5", "S", "D"), "Message 2 of 5, from S, D"},
      {conversation_position_text(Lang::Fr, "2", "5", "S", "D"), "Message 2 sur 5, de S, D"},
      {conversation_position_text(Lang::De, "2", "5", "S", "D"), "Nachricht 2 von 5, von S, D"},
      {sent_on_behalf_text(Lang::En, "", ""), "Sent by  on behalf of "},
      {sender_local_time_text(Lang::De, "9", "05", "Z"), "9:05 Uhr beim Absender (Z)"},
      {sender_local_time_text(Lang::Fr, "9", "05", "Z"), "9 h 05 chez l'expéditeur (Z)"},
      {sender_local_time_text(Lang::En, "21", "05", "UTC+2"), "21:05 for the sender (UTC+2)"},
      {offer_expired_text(language_of(3), "3 mai 2025, 10:00"), "Offre expirée le 3 mai 2025, 10:00"},
      {you_text(Lang::De), "Sie"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ReaderLabels, EncryptionAndKeyImport) {
  struct Case {
    std::string got, expected;
  };
  // The code decides whether the detail is shown: 2 names the algorithm in brackets, while 0 and 9
  // drop the detail. In decryption_failed_notice, -1 means that there is no known reason, and only
  // then does the failure's own text follow the heading on the same line. For key_not_added_text,
  // code 2 has a reason of its own, while 3, 4, 7 and -1 all read as an unreadable key.
  // keyring_conflict_text takes the key already held first and the announced one second; swapping
  // them would reverse what the user is told.
  const Case cases[] = {
      {encryption_label(Lang::De, "S/MIME"), "Verschlüsselt (S/MIME)"},
      {encryption_description(Lang::En, "OpenPGP"), "Encrypted (OpenPGP), not protected against tampering"},
      {undecryptable_message_text(Lang::En, 2, "RC2-40"),
       "This message is encrypted with an algorithm Kelvaran does not support (RC2-40)."},
      {undecryptable_message_text(Lang::Fr, 9, "x"), "Message chiffré illisible."},
      {undecryptable_message_text(Lang::En, 0, "ignored"),
       "S/MIME-encrypted message. Import your personal certificate (.p12) to read it."},
      // Under a message that could not be decrypted: the heading, then the
      // reason alone on its own line (the failure's detail only names the
      // algorithm), or the failure's own text after " : ".
      {decryption_failed_notice(Lang::En, 1, "no recipient info for this certificate"),
       "Decryption failed\nThis message is encrypted for a certificate you have not imported."},
      {decryption_failed_notice(Lang::En, 0, "no identity"),
       "Decryption failed\nS/MIME-encrypted message. Import your personal certificate (.p12) to read it."},
      {decryption_failed_notice(Lang::Fr, 7, "bad padding"), "Déchiffrement impossible\nMessage chiffré illisible."},
      {decryption_failed_notice(Lang::En, 2, "RC2-40"),
       "Decryption failed\nThis message is encrypted with an algorithm Kelvaran does not support (RC2-40)."},
      {decryption_failed_notice(Lang::De, 3, ""),
       "Entschlüsselung nicht möglich\nEntschlüsselung unmöglich: Nachricht unterwegs verändert oder falscher "
       "Schlüssel."},
      {decryption_failed_notice(Lang::Fr, 4, ""), "Déchiffrement impossible\nMessage chiffré illisible."},
      {decryption_failed_notice(Lang::En, -1, "gpg: no secret key"), "Decryption failed: gpg: no secret key"},
      {decryption_failed_notice(Lang::Fr, -1, "clé absente"), "Déchiffrement impossible : clé absente"},
      {key_added_text(Lang::Fr, "ABCD 1234"), "Clé ajoutée à votre trousseau GnuPG : ABCD 1234."},
      {key_not_added_text(Lang::De, 7), "Schlüssel nicht hinzugefügt: unlesbarer Schlüssel."},
      {key_not_added_text(Lang::En, 2), "Key not added: the Autocrypt header must carry a single key."},
      {key_not_added_text(Lang::En, 3), "Key not added: unreadable key."},
      {key_not_added_text(Lang::Fr, 4), "Clé non ajoutée : clé illisible."},
      {key_not_added_text(Lang::En, -1), "Key not added: unreadable key."},
      {keyring_conflict_text(Lang::En, "a@b", "AAAA", "BBBB"),
       "Your keyring already has a key for a@b:\nAAAA\n\nThis message announces another one:\nBBBB\n\nOnly add it if "
       "this contact told you they changed keys."},
      {keyring_conflict_text(Lang::Fr, "", "A", "B"),
       "Votre trousseau a déjà une clé pour  :\nA\n\nCe message en annonce une autre :\nB\n\nNe l'ajoutez que si ce "
       "correspondant vous a dit en avoir changé."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// These texts depend on a count, and the languages disagree about zero: French uses the singular
// for it, English and German the plural.
TEST(ReaderLabels, DraftsOnlineAttachmentsAndFailures) {
  struct Case {
    std::string got, expected;
  };
  // Some singular forms leave the number out. online_attachments_text gives "Online attachment"
  // for 1, and since French takes 0 as singular, 0 gives "Pièce jointe en ligne" with no figure.
  // collapsed_messages_text keeps the figure in both forms ("0 message replié"), whereas its
  // accessible counterpart drops it in the singular ("Afficher le message replié"). Draft content
  // code -1 gives the same words as 4.
  const Case cases[] = {
      {draft_content_label(Lang::En, 4), "unreadable content"},
      {draft_content_label(Lang::En, -1), "unreadable content"},
      {draft_content_label(Lang::Fr, 1), "des pièces jointes"},
      {draft_loss_text(Lang::En, ""),
       "This draft has , which a reply here does not keep: you are editing a copy, the original stays in Drafts."},
      {online_attachments_text(Lang::En, 1), "Online attachment"},
      {online_attachments_text(Lang::En, 0), "0 online attachments"},
      {online_attachments_text(Lang::Fr, 0), "Pièce jointe en ligne"},
      {online_attachments_text(Lang::De, 2), "2 Online-Anhänge"},
      {render_failed_text(Lang::Fr, "timeout"), "Rendu impossible : timeout"},
      {render_failed_text(Lang::En, "timeout"), "Couldn't display the message: timeout"},
      {render_failed_text(Lang::De, "x"), "Anzeige nicht möglich: x"},
      {collapsed_messages_text(Lang::En, 1), "1 collapsed message"},
      {collapsed_messages_text(Lang::En, 12), "12 collapsed messages"},
      {collapsed_messages_text(Lang::De, 1), "1 zugeklappte Nachricht"},
      {collapsed_messages_text(Lang::De, 2), "2 zugeklappte Nachrichten"},
      {collapsed_messages_text(Lang::Fr, 0), "0 message replié"},
      {collapsed_messages_text(Lang::Fr, 2), "2 messages repliés"},
      {collapsed_messages_accessible_text(Lang::En, 1), "Show the collapsed message"},
      {collapsed_messages_accessible_text(Lang::En, 2), "Show the 2 collapsed messages"},
      {collapsed_messages_accessible_text(Lang::De, 1), "Zugeklappte Nachricht anzeigen"},
      {collapsed_messages_accessible_text(Lang::De, 7), "7 zugeklappte Nachrichten anzeigen"},
      {collapsed_messages_accessible_text(Lang::Fr, 0), "Afficher le message replié"},
      {collapsed_messages_accessible_text(Lang::Fr, 5), "Afficher les 5 messages repliés"},
      {conversation_list_label(Lang::En, 1), "Conversation, 1 message"},
      {conversation_list_label(Lang::En, 0), "Conversation, 0 messages"},
      {conversation_list_label(Lang::Fr, 0), "Conversation, 0 message"},
      {conversation_list_label(Lang::Fr, 3), "Conversation, 3 messages"},
      {conversation_list_label(Lang::De, 1), "Unterhaltung, 1 Nachricht"},
      {conversation_list_label(Lang::De, 0), "Unterhaltung, 0 Nachrichten"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(ReaderLabels, SignatureStatusLabels) {
  struct Case {
    std::string got, expected;
  };
  // Names and dates are inserted without a check: "?" is shown as it is, and an empty name or date
  // leaves two blanks side by side or a trailing one. The words around the dates change with the
  // language, as in "vom ... bis" and "du ... au".
  const Case cases[] = {
      {signed_by_text(Lang::En, "?"), "Signed by ?"},
      {signed_by_text(Lang::Fr, "?"), "Signé par ?"},
      {signed_by_partial_text(Lang::De, "Ana"), "Signiert von Ana — nur ein Teil der Nachricht"},
      {signed_by_unverifiable_text(Lang::En, ""), "Signed by  (cannot be verified)"},
      {signature_unverifiable_text(Lang::Fr), "Signature non vérifiable"},
      {partial_signature_note(Lang::En), "Only part of the message"},
      {validity_period_text(Lang::En, "", ""), "from  to "},
      {validity_period_text(Lang::De, "1. Mai 2025", "1. Mai 2026"), "vom 1. Mai 2025 bis 1. Mai 2026"},
      {validity_period_text(language_of(3), "1 mai", "2 mai"), "du 1 mai au 2 mai"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

// Both functions start from a numeric code, but they treat unknown values differently:
// security_status_sentence can stay silent, while signature_status_text answers with a text for
// each code tried here, in range or not.
TEST(ReaderLabels, SecuritySentence) {
  // With code -1 there is no sentence at all, and the partial flag alone doesn't bring one out.
  EXPECT_EQ(security_status_sentence(Lang::En, -1, true), "");
  EXPECT_EQ(security_status_sentence(Lang::En, 0, false), "The signature is intact and belongs to the sender's address.");
  // The partial flag appends a second sentence after one blank and leaves the first unchanged, so
  // the limit on what is covered is read together with the good result.
  EXPECT_EQ(security_status_sentence(Lang::En, 0, true),
            "The signature is intact and belongs to the sender's address. Only part of the message is signed: anything "
            "added by a list or third party is not covered.");
  EXPECT_EQ(signature_status_text(Lang::De, 17), "Signatur nicht lesbar.");
  // A code far past the last one gives the French form of the text that 17 has in German, so an
  // unknown state reads as an unreadable signature and not as a valid one.
  EXPECT_EQ(signature_status_text(Lang::Fr, 99), "Signature illisible.");
  // The same words as sender_check_text gives for code 5: the two functions number their states
  // differently, so a code from one must not be passed to the other.
  EXPECT_EQ(signature_status_text(Lang::En, 10), "The signature does not match: the message or the signature was modified.");
  EXPECT_EQ(signature_status_text(Lang::Fr, 15),
            "Chiffrement sans protection contre la modification, sans signature : contenu distant jamais chargé.");
  // Goes through the codes 0 to 17 in German to catch one left without a text. The upper bound is
  // written by hand and has to grow with the codes; the code is printed when a check fails.
  for (int code = 0; code <= 17; ++code) EXPECT_FALSE(signature_status_text(Lang::De, code).empty()) << code;
}

}  // namespace
}  // namespace kelv::app::texts
