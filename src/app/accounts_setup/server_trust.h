// When the password may go to servers without asking the user first: a
// server found by the detection outside the address's own organisation, or
// any side without encryption, is shown and confirmed before anything is
// sent. Servers the user typed, or the built-in provider's, are taken as
// they are.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/accounts_setup/provider_presets.h"

namespace kelv::app::accounts_setup {

enum class ServerOrigin { Typed, Preset, Detected };

// The detected hosts that lie outside the address's organisational domain
// (each once, incoming first); empty for typed or built-in servers.
std::vector<std::string> foreign_hosts(std::string_view address, const ServerPair& servers, ServerOrigin origin);

bool uses_unencrypted(const ServerPair& servers);

}  // namespace kelv::app::accounts_setup
