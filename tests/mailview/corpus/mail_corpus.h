// Mail as it is written elsewhere, generated from a seed: newsletter
// templates of the common families (a wrapper table holding a centred
// fixed-width table, nested 100 % tables, hybrid columns of inline blocks
// bounded by max-width, conditional comments for desktop clients,
// bulletproof buttons, spacer images, bgcolor and background attributes,
// media queries, dark-mode hints), transactional mail (receipts, invoices,
// parcel tracking), forwarded and replied HTML with its quotes,
// right-to-left and mixed scripts, CJK, emoji, preformatted text with tabs.
// Each page comes at about 50 KB, 300 KB or 1 MiB, its content repeated
// with variations until it reaches its size. The same seed gives the same
// page, byte for byte; images are small data: PNGs made here, so a page
// loads nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelv::mailview::corpus {

enum class Family : std::uint8_t {
  CentredNewsletter,  // 100 % wrapper, centred 600-pixel table, grids, buttons
  NestedTables,       // 600 px table holding 100 % tables, three levels deep
  HybridColumns,      // inline-block columns under max-width, desktop-only tables
  Transactional,      // receipt or invoice, tracking steps
  Reply,              // a reply above a forwarded message and nested quotes
  RightToLeft,        // Hebrew and Arabic with dir="rtl", mixed runs
  Cjk,                // Chinese and Japanese text with emoji
  Preformatted,       // pre with tabs, tab-size, text-align, letter-spacing
};

inline constexpr Family kFamilies[] = {Family::CentredNewsletter, Family::NestedTables, Family::HybridColumns,
                                       Family::Transactional,     Family::Reply,        Family::RightToLeft,
                                       Family::Cjk,               Family::Preformatted};

const char* family_name(Family f);

inline constexpr std::size_t kSizes[] = {50 * 1024, 300 * 1024, 1024 * 1024};

struct GeneratedPage {
  std::string name;  // family, size and seed: "centred-50k-7"
  Family family;
  std::size_t target_size;
  std::string html;
};

GeneratedPage generate_page(Family family, std::size_t target_size, std::uint64_t seed);

// `count` pages going round the families and sizes in turn, each with its
// own seed drawn from `seed`.
std::vector<GeneratedPage> generate_corpus(std::uint64_t seed, std::size_t count);

}  // namespace kelv::mailview::corpus
