// The contacts-server answer readers on hostile bytes: the input is read
// as a multistatus document, and every address-data found, as well as the
// input itself, as vCard text.
#include <cstdint>
#include <string_view>

#include "core/carddav/multistatus.h"
#include "core/carddav/vcard.h"
#include "support/mutation_driver.h"

using namespace kelv::core::carddav;

const std::vector<std::string_view>& fuzz_tokens() {
  static const std::vector<std::string_view> t = {
      "<d:response>", "</d:response>", "<d:propstat>", "</d:propstat>", "<d:href>", "</d:href>",
      "<d:status>HTTP/1.1 200 OK</d:status>", "<c:address-data>", "</c:address-data>",
      "<d:resourcetype><c:addressbook/></d:resourcetype>", "<!DOCTYPE x [<!ENTITY e \"z\">]>", "&e;", "<![CDATA[",
      "]]>", "xmlns:d=\"DAV:\"", "xmlns:c=\"urn:ietf:params:xml:ns:carddav\"", "BEGIN:VCARD\r\n", "END:VCARD\r\n",
      "EMAIL:", "FN:", "item1.", ";TYPE=x", "mailto:", "\\,", "\\n", "\r\n ", "\n\t", "@", "\xff", "\xc3"};
  return t;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto rs = parse_multistatus(text)) {
    for (const auto& r : *rs) {
      if (r.addressData) (void)parse_vcard(*r.addressData);
    }
  }
  (void)parse_vcard(text);
  return 0;
}
