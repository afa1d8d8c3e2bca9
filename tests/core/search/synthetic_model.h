// A small model in the files' real format and at their exact sizes: a
// WordPiece tokenizer with a few words (padded with blanks to the installed
// size) and a table whose first rows each point along one axis. Rows past
// the vocabulary are zero.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/search/model.h"

namespace kelv::test::search {

// Token ids of the vocabulary; row id of the table points along axis id.
inline nlohmann::json synthetic_vocab() {
  return {{"[UNK]", 0}, {"[PAD]", 1}, {"hello", 2}, {"world", 3}, {"##s", 4}, {"ete", 5}, {",", 6},
          {"l", 7},     {"'", 8},     {"un", 9},    {"##able", 10}, {"东", 11}, {"!", 12}, {"facture", 13},
          {"promo", 14}, {"zzz", 1}};
}

inline std::string synthetic_tokenizer_json(const std::string& model_type = "WordPiece") {
  nlohmann::json j = {
      {"version", "1.0"},
      {"truncation", nullptr},
      {"padding", nullptr},
      {"added_tokens", nlohmann::json::array()},
      {"normalizer",
       {{"type", "BertNormalizer"}, {"clean_text", true}, {"handle_chinese_chars", true}, {"strip_accents", nullptr},
        {"lowercase", true}}},
      {"pre_tokenizer", {{"type", "BertPreTokenizer"}}},
      {"post_processor", nullptr},
      {"decoder", nullptr},
      {"model",
       {{"type", model_type},
        {"unk_token", "[UNK]"},
        {"continuing_subword_prefix", "##"},
        {"max_input_chars_per_word", 100},
        {"vocab", synthetic_vocab()}}}};
  std::string text = j.dump(2);
  text.resize(core::search::kTokenizerBytes, ' ');
  return text;
}

// Writes both files into `dir` (created); the sizes can be nudged to test
// the installed check.
inline void write_synthetic_model(const std::filesystem::path& dir, long table_delta = 0, long tokenizer_delta = 0,
                                  const std::string& model_type = "WordPiece") {
  std::filesystem::create_directories(dir);
  {
    std::ofstream t(dir / std::string(core::search::kTableFile), std::ios::binary | std::ios::trunc);
    for (int r = 0; r < 16; ++r) {
      std::string row(core::search::kModelDims, '\0');
      row[static_cast<std::size_t>(r)] = 100;
      row[200] = static_cast<char>(r % 2 ? -3 : 3);  // a little shared direction
      t.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
  }
  std::filesystem::resize_file(dir / std::string(core::search::kTableFile),
                               static_cast<std::uintmax_t>(static_cast<long>(core::search::kTableBytes) + table_delta));
  std::string tok = synthetic_tokenizer_json(model_type);
  tok.resize(static_cast<std::size_t>(static_cast<long>(tok.size()) + tokenizer_delta), ' ');
  std::ofstream(dir / std::string(core::search::kTokenizerFile), std::ios::binary | std::ios::trunc) << tok;
}

}  // namespace kelv::test::search
