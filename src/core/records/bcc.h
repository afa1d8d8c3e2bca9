// Which blind-copy recipients receive a copy of their own: an entry whose
// address is already among the To and Cc entries, or named by an earlier
// Bcc entry, gets none. Entries compare by their normalised form.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kelv::core::records {

// The text between the last "<" and the last ">" when that "<" comes first
// (else the whole text), trimmed of Unicode white space, A-Z lowered.
std::string normalize_email_address(std::string_view entry);

bool keep_bcc_recipient(std::string_view entry, const std::unordered_set<std::string>& to_cc_forms,
                        std::unordered_set<std::string>& selected_forms);

// The selected Bcc entries, each as the user wrote it, in Bcc order.
std::vector<std::string> select_bcc_recipients(const std::vector<std::string>& to, const std::vector<std::string>& cc,
                                               const std::vector<std::string>& bcc);

}  // namespace kelv::core::records
