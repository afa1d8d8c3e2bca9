// The text of a device link ("kelvaran://link/<id>", with "?a=" and the
// percent-encoded account API base when it is not the built-in one), its
// reading on the joining device (a link, or a short code typed by hand),
// and the QR image that carries it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"

namespace kelv::core::api::devices {

inline constexpr std::string_view kDeviceLinkPrefix = "kelvaran://link/";

std::string device_link_url(std::string_view link_id, std::string_view api_base);

struct LinkText {
  std::string link_id;
  std::optional<std::string> base;  // present, possibly empty, when "a=" was there
  bool operator==(const LinkText&) const = default;
};
struct CodeText {
  std::string code;
  bool operator==(const CodeText&) const = default;
};
using ParsedDeviceLink = std::variant<LinkText, CodeText>;
ParsedDeviceLink parse_device_link(std::string_view text);

// "data:image/png;base64,..." of the text's QR code (level M, 4-module
// quiet zone, at least 220 pixels across); Message "QR code: <reason>" when
// the text does not fit.
Result<std::string> render_qr_png_data_url(std::string_view text);

}  // namespace kelv::core::api::devices
