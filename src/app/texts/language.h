// The user-interface language number: 1 English, 2 German, any other value
// French. The number is compared as a double within 1e-6, so that a value
// passed through a floating-point binding still selects its language.
#pragma once

namespace kelv::app::texts {

enum class Lang { Fr = 0, En = 1, De = 2 };

Lang language_of(double number);

// Integer codes handed to text functions follow the same comparison.
bool same_code(double value, double code);

}  // namespace kelv::app::texts
