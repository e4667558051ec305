/*
 * Checks text against two XML Schema lexical forms by walking it once from left to right with a
 * position that only moves forward. The small readers advance that position only when they
 * succeed, so the date check can chain them with || and stop at the first mismatch. Both checks
 * must consume the whole text, so leading or trailing blanks make it invalid.
 */
#include "tools/cli/XSLexical.h"

#include <cstddef>

namespace tools {

namespace {

// Compares the range directly, so the answer does not depend on the locale and a negative char is
// simply not a digit.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `count` digits at `pos` into `value`.
bool ReadDigits(std::string_view s, std::size_t& pos, std::size_t count, long long& value)
{
    // The length is tested first so that the loop stays inside `s`. On failure `pos` is unchanged,
    // but `value` may hold the digits read so far.
    if (pos + count > s.size())
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (!IsDigit(s[pos + i]))
            return false;
        value = value * 10 + (s[pos + i] - '0');
    }
    pos += count;
    return true;
}

bool Expect(std::string_view s, std::size_t& pos, char c)
{
    if (pos >= s.size() || s[pos] != c)
        return false;
    ++pos;
    return true;
}

bool IsLeapYear(long long year)
{
    // Year 0 of the lexical space is 1 BCE, a leap year in the proleptic calendar.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// `month` must be 1 to 12 because it indexes the table. February 1900 gives 28 (divisible by 100
// but not by 400), February 2000 gives 29.
int DaysInMonth(long long year, long long month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

} // namespace

bool IsXSDecimal(std::string_view text)
{
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    std::size_t digits = 0;
    bool point = false;
    for (; pos < text.size(); ++pos) {
        if (IsDigit(text[pos]))
            ++digits;
        else if (text[pos] == '.' && !point)
            point = true;
        else
            return false;
    }
    // A sign or a point alone ("+", "-.") gets through the loop and is refused here.
    return digits > 0;
}

bool IsXSDateTime(std::string_view text)
{
    std::size_t pos = 0;
    if (pos < text.size() && text[pos] == '-')
        ++pos;
    // Four digits or more; more than four may not begin with 0.
    const std::size_t yearStart = pos;
    while (pos < text.size() && IsDigit(text[pos]))
        ++pos;
    const std::size_t yearDigits = pos - yearStart;
    // The limit of nine digits is this code's own; it keeps `year` well within long long.
    if (yearDigits < 4 || (yearDigits > 4 && text[yearStart] == '0') || yearDigits > 9)
        return false;
    long long year = 0;
    // `pos` already stands behind the year, so the digits are read again with a cursor of their
    // own. The sign is left out, which does not matter to the leap year test.
    std::size_t y = yearStart;
    if (!ReadDigits(text, y, yearDigits, year))
        return false;

    long long month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!Expect(text, pos, '-') || !ReadDigits(text, pos, 2, month) || month < 1 || month > 12)
        return false;
    // Needs the month already checked above, since DaysInMonth indexes with it.
    if (!Expect(text, pos, '-') || !ReadDigits(text, pos, 2, day) || day < 1 || day > DaysInMonth(year, month))
        return false;
    if (!Expect(text, pos, 'T') || !ReadDigits(text, pos, 2, hour) || hour > 24)
        return false;
    if (!Expect(text, pos, ':') || !ReadDigits(text, pos, 2, minute) || minute > 59)
        return false;
    if (!Expect(text, pos, ':') || !ReadDigits(text, pos, 2, second) || second > 59)
        return false;
    bool fractionNonZero = false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos)
            fractionNonZero = fractionNonZero || text[pos] != '0';
        if (pos == start)
            return false;
    }
    // Hour 24 got past the range test above; it is valid only as 24:00:00, with a fraction of
    // zeros at most.
    if (hour == 24 && (minute != 0 || second != 0 || fractionNonZero))
        return false;

    if (pos == text.size())
        return true;
    if (text[pos] == 'Z')
        return pos + 1 == text.size();
    if (text[pos] != '+' && text[pos] != '-')
        return false;
    ++pos;
    long long zoneHours = 0, zoneMinutes = 0;
    if (!ReadDigits(text, pos, 2, zoneHours) || !Expect(text, pos, ':') || !ReadDigits(text, pos, 2, zoneMinutes))
        return false;
    // "+14:00" passes, "+14:01" and "+13:60" do not.
    if (zoneMinutes > 59 || zoneHours > 14 || (zoneHours == 14 && zoneMinutes != 0))
        return false;
    return pos == text.size();
}

} // namespace tools
