// The core's areas under the short names the web session's host uses for
// them: the host sits above the core and speaks of its records, store,
// commands and keys as the core's own code does.
#pragma once

#include "base/error.h"

namespace kelv::core {
namespace records {}
namespace storage {}
namespace api {}
namespace commands {}
namespace state {}
namespace lang {}
namespace crypto {}
namespace keyring {}
namespace collections {}
namespace mail {}
namespace sync {}
namespace search {}
}  // namespace kelv::core

namespace kelv::bridge {
namespace records = kelv::core::records;
namespace storage = kelv::core::storage;
namespace api = kelv::core::api;
namespace commands = kelv::core::commands;
namespace state = kelv::core::state;
namespace lang = kelv::core::lang;
namespace crypto = kelv::core::crypto;
namespace keyring = kelv::core::keyring;
namespace collections = kelv::core::collections;
namespace mail = kelv::core::mail;
namespace sync = kelv::core::sync;
namespace search = kelv::core::search;
using kelv::core::CoreError;
using kelv::core::Result;
}  // namespace kelv::bridge
