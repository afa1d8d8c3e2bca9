// The figures of the embedders, the indexer, the nearest-neighbour pass and
// the learned categories, on the database bench_search built.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/storage/db/cache_db.h"

void run_smart_figures(const std::shared_ptr<kelv::core::storage::CacheDb>& db, const std::filesystem::path& dir,
                       const std::vector<std::string>& vocab);
