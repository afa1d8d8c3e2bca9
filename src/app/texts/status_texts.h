// The sentences of the main window's transient notices: a notice is a kind
// number and two texts, worded here at display time in the current
// language; list actions report a kind word, a count and a detail.
#pragma once

#include <string>
#include <string_view>

#include "app/texts/language.h"

namespace kelv::app::texts {

// Kinds 1 to 31, 33 and 34 have a sentence; any other kind, None (0) among
// them, gives the empty text. The numbers travel in notice records to the
// views. Past the batch result come the refusals that keep a password or a
// script from going where it must not and the failed resend; 32 is no
// longer given (a refused message file is only logged).
enum class NoticeKind : int {
  None = 0, Archived, MovedTrash, Destroyed, Restored, RestoreFailed, ArchiveFailed, MoveFailed, DestroyFailed,
  UpdateFailed, AccountsUnreadable, FoldersUnavailable, RefreshFailed, MoreFailed, SearchFailed, ReadFailed,
  ReactionSent, ReactionFailed, RenderFailed, InvalidEmail, PasswordMissing, ImapHostInvalid, ImapPortInvalid,
  SmtpHostInvalid, SmtpPortInvalid, GuessedServers, DetectFailed, ConnectFailed, ConnectionRefused, SaveFailed,
  BatchResult,
  AddressInUse, LinkDisabled = 33, ResendFailed,
  // A send of an earlier run cut short before the server answered; the
  // text is the message's subject (none: the list's "(no subject)").
  MaybeSent,
};

// What a batch-result notice needs beside its record: the list's count and
// target (destination folder or sender).
struct ListToast {
  int count = 0;
  std::string_view target;
};

// message, or message + the language's colon separator + detail.
std::string with_detail(Lang lang, std::string_view message, std::string_view detail);

// The translated name of the six folder roles, else the fallback.
std::string folder_role_name(Lang lang, std::string_view role, std::string_view fallback);

// The label of a smart-inbox category identifier; unknown ones are primary.
std::string smart_category_label(Lang lang, std::string_view id);

std::string list_action_text(Lang lang, std::string_view kind_word, int count, std::string_view detail,
                             std::string_view toast_target);

// The update banner's progress line. Phases: 0 download, 1 signature
// check, 2 installation, 3 restart, any other preparation.
struct UpdateProgress {
  double phase = -1;
  bool delta = false;
  std::string_view downloaded;
  double downloaded_unit = 0;
  std::string_view total;  // empty when the size is not known
  double total_unit = 0;
};
std::string update_progress_text(Lang lang, const UpdateProgress& progress);

std::string status_message_text(Lang lang, int kind, std::string_view text, std::string_view detail,
                                const ListToast& toast = {});

}  // namespace kelv::app::texts
