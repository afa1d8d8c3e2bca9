// Our reader of the tokenizer description that ships with the local model
// (the JSON layout of the common tokenizer library). It builds the steps the
// description names and encodes one sequence into token ids, without
// special tokens.
//
// Supported: a WordPiece vocabulary model; normalisers BertNormalizer,
// Lowercase, StripAccents, NFC/NFD/NFKC/NFKD and Sequence of them (or
// none); pre-tokenisers BertPreTokenizer, Whitespace, WhitespaceSplit and
// Sequence of them (or none); the description's own truncation and fixed
// padding. Any other model or step is refused when the description is
// read, so a model we cannot reproduce counts as unusable rather than
// giving different token ids.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kelv::core::search {

// Bounds on hostile descriptions: a vocabulary larger than this, or a
// nesting of Sequence steps deeper than this, is refused.
inline constexpr std::size_t kTokenizerMaxVocab = 2'000'000;
inline constexpr int kTokenizerMaxDepth = 8;

class Tokenizer {
 public:
  // Builds the tokenizer from the description's text; the error is a short
  // English text naming what could not be read.
  static std::expected<Tokenizer, std::string> from_json(std::string_view text);

  // Token ids of one sequence. Fails only when a word needs the unknown
  // token and the vocabulary has none.
  std::expected<std::vector<std::uint32_t>, std::string> encode(std::string_view text) const;

  struct Step;  // one normaliser or pre-tokeniser step, defined in the source

 private:
  std::vector<std::shared_ptr<const Step>> normalizers_;
  std::vector<std::shared_ptr<const Step>> pre_tokenizers_;
  std::unordered_map<std::string, std::uint32_t> vocab_;
  std::optional<std::uint32_t> unk_id_;
  std::string prefix_ = "##";
  std::size_t max_word_chars_ = 100;
  std::optional<std::size_t> truncate_to_;
  std::optional<std::size_t> pad_to_;
  std::uint32_t pad_id_ = 0;
};

}  // namespace kelv::core::search
