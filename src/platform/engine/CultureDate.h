#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/LocalTime.h"

namespace fs {

// How a culture writes a date and time in its general form (short date, a space, long time),
// as a pattern of d, dd, M, MM, yyyy, H, HH, h, hh, mm, ss and tt (the AM/PM designator), other
// characters standing for themselves.
struct CultureDateFormat {
    std::string_view pattern;
    std::string_view am;
    std::string_view pm;
};

// The general date-time form of a culture named as Device::CultureEnglishName names it
// ("English (United States)", "German (Austria)", "Turkish"): the form of the culture itself,
// else of its language, else the invariant culture's "MM/dd/yyyy HH:mm:ss".
const CultureDateFormat& GeneralDateFormatOf(std::string_view cultureEnglishName);

// `t` written in the culture's general form: "5/1/2024 1:45:10 PM" for English (United States).
std::string FormatGeneralDate(const LocalDateTime& t, std::string_view cultureEnglishName);
// Reads a text written in the culture's general form; nullopt unless it follows the pattern
// exactly and names a real date and time.
std::optional<LocalDateTime> ParseGeneralDate(std::string_view text,
                                              std::string_view cultureEnglishName);

}  // namespace fs
