/*
 * Maps numbers to codes and languages within a tolerance; a number matching neither 1 nor 2 gives
 * French.
 */
#include "app/texts/language.h"

#include <cmath>

namespace kelv::app::texts {

bool same_code(double value, double code) { return std::fabs(value - code) < 1e-6; }

Lang language_of(double number) {
  if (same_code(number, 1)) return Lang::En;
  if (same_code(number, 2)) return Lang::De;
  return Lang::Fr;
}

}  // namespace kelv::app::texts
