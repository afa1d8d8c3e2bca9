// What an entry point gives the shared mutation driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Byte strings worth inserting into this entry's inputs.
const std::vector<std::string_view>& fuzz_tokens();
