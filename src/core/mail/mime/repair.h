// Repairs made on the raw bytes of a received message before the MIME parser
// reads them, so that its tree holds what a careful reader recovers and
// agrees with our own reading of the headers:
//  - a header block that runs into its body without an empty line ends at
//    its first line that is not a header: an empty line is put there, and a
//    message without any header gets an empty header block;
//  - of several Content-Type headers in one block the first decides, as for
//    every other reader: the later ones are renamed X-Duplicate-Content-Type;
//  - an mbox "From " line that opens an attached message is dropped;
//  - a delimiter line with text after its boundary and a blank ("--b text")
//    is cut to its delimiter.
// Header blocks are the top-level one, the one after each delimiter line of
// a boundary declared above, and the one that opens a message/rfc822 body.
// One pass over the bytes; nothing else changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace kelv::core::mail::mime {

struct RepairedMessage {
  std::optional<std::string> bytes;  // none when nothing needed repair
  // The boundaries declared above at least one of their delimiter or close
  // lines: a multipart whose boundary is missing or not in this set is one
  // undivided body.
  std::unordered_set<std::string> delimited;
};

RepairedMessage repair_structure(std::string_view bytes);

}  // namespace kelv::core::mail::mime
