#pragma once
// TryStrToInt, TryStrToFloat, TryStrToBool: number and truth-value texts as the options and
// profile files write them. Parsing never depends on the process's locale.
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// Decimal with an optional sign, or hexadecimal after "$", "0x" or "0X" (up to 8 digits, taken
// as the 32-bit pattern, so "$FFFFFFFF" is -1). Leading blanks are allowed, nothing after the
// digits; a value outside the 32-bit range is refused.
std::optional<std::int32_t> TryStrToInt(std::string_view text);
// A decimal number with "." or "," as the decimal separator and an optional exponent;
// surrounding blanks are allowed.
std::optional<double> TryStrToFloat(std::string_view text);
// "True" or "False" in any letter case, or a number (0 is false, any other value true).
std::optional<bool> TryStrToBool(std::string_view text);

}  // namespace platform
