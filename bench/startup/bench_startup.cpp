// The program's start with 100,000 cached messages: from exec of the real
// kelvaran binary to the first painted page of the list, then its resident
// size and thread count after 60 s idle. Goals: first painted list at most
// 0.6 s, idle resident size at most 150 MB.
//
// The data folder is built once from the generated cache corpus through the
// store's own write path, under KELV_BENCH_STARTUP_DATA (default
// /work/bench-data/startup); an identity file names the corpus, its size and
// the schema, and a folder whose identity matches is reused as it is. Each
// run starts from a copy of the stored cache, so that what one start writes
// never reaches the next. The start itself runs in startup_run.py, on the
// end-to-end harness's private X server, session bus and keyring.
// KELV_BENCH_BINARY times another build of the program. Two starts are
// made: drawn by Qt Quick's software renderer (the program's own figures,
// held against the goals) and through Mesa's software OpenGL, whose threads
// and buffers stand in for the missing GPU's (the figures ending _mesa_gl);
// QT_QUICK_BACKEND set makes one start with that backend.
// KELV_BENCH_DETAIL=1 lists the threads by name and the memory by kind;
// KELV_BENCH_KEEP_LOG=path keeps the program's log; KELV_BENCH_IDLE_S
// shortens the idle wait.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/keyring/keyring.h"
#include "core/records/account.h"
#include "core/storage/cache/conversations.h"
#include "core/storage/cache/folders_cache.h"
#include "core/storage/cache/messages.h"
#include "core/storage/cache/messages_batch.h"
#include "core/storage/db/accounts.h"
#include "core/storage/db/cache_db.h"
#include "core/storage/db/schema.h"
#include "support/bench_checks.h"
#include "support/cache_corpus.h"

namespace fs = std::filesystem;
using namespace kelv::core;
using namespace kelv::core::storage;
using kelv::bench::check;

namespace {

constexpr std::size_t kMessages = 100000;
constexpr std::uint64_t kSeed = 20261219;

std::string identity() {
  std::ostringstream o;
  o << "cache corpus " << kMessages << " seed " << kSeed << " schema " << kSchemaVersion << "\n";
  return o.str();
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The cache of one account with the corpus's three folders, summaries
// stored in batches as a folder refresh stores them, conversations assigned.
void build_cache(const fs::path& db_path) {
  auto db = check(db_open(db_path, kelv::bench::kCacheKey, {}, OpenOptions{}), "open");
  const auto corpus = kelv::test::cache::make_corpus(kMessages, kSeed);
  records::Account a;
  a.id = corpus.account_id;
  a.email = "bench@example.test";
  a.displayName = "Bench";
  // A closed loopback port: the account's server never answers.
  a.imapHost = a.smtpHost = "127.0.0.1";
  a.imapPort = 9;
  a.smtpPort = 9;
  check(account_insert(*db, a), "account");
  std::map<std::string, std::vector<records::MailListItem>> items;
  for (const auto& m : corpus.messages) items[m.folder].push_back(m.item);
  std::vector<records::Folder> folders;
  for (const auto& [folder, list] : items) {
    records::Folder f;
    f.name = f.displayName = folder;
    f.role = records::FolderRole::Other;
    if (folder == "INBOX") f.role = records::FolderRole::Inbox;
    if (folder == "Sent") f.role = records::FolderRole::Sent;
    if (folder == "Archive") f.role = records::FolderRole::Archive;
    f.total = static_cast<std::uint32_t>(list.size());
    folders.push_back(std::move(f));
    for (std::size_t i = 0; i < list.size(); i += 500) {
      const auto part = std::span(list).subspan(i, std::min<std::size_t>(500, list.size() - i));
      check(envelopes_upsert_batch_with_rules(*db, a.id, folder, part,
                                              std::vector<std::optional<std::string>>(part.size())),
            "upsert");
    }
  }
  check(folders_cache_put(*db, a.id, folders), "folders");
  check(assign_conversations(*db, a.id), "conversations");
}

}  // namespace

int main() {
  const char* env = std::getenv("KELV_BENCH_STARTUP_DATA");
  const fs::path root = env && *env ? fs::path(env) : fs::path("/work/bench-data/startup");
  const fs::path cache = root / "kelv-mails.sqlite";
  const fs::path id_file = root / "identity";
  if (!fs::exists(cache) || read_all(id_file) != identity()) {
    std::fprintf(stderr, "building the cache of %zu messages in %s\n", kMessages, root.c_str());
    fs::create_directories(root);
    fs::remove(id_file);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(root / (std::string("kelv-mails.sqlite") + suffix));
    build_cache(cache);
    std::ofstream(id_file) << identity();
  } else {
    std::fprintf(stderr, "reusing the cache in %s\n", root.c_str());
  }
  const char* binary = std::getenv("KELV_BENCH_BINARY");
  std::vector<std::string> args{"/usr/bin/python3", KELV_STARTUP_RUN,  "--binary",
                                binary && *binary ? binary : KELV_APP_BINARY,
                                "--cache",          cache.string(),    "--key",
                                kelv::bench::kCacheKey, "--key-entry", std::string(keyring::kCacheKeyEntry),
                                "--service", std::string(keyring::kService), "--harness", KELV_E2E_DIR};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  std::perror("python3");
  return 1;
}
