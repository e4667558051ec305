/*
 * Turns wall-clock and UTC times into date-time text and holds that text as the value. Both
 * setters share one formatter for the date and time part; the local one then asks the C library
 * for the zone's offset at that moment and appends it, while the UTC one appends "Z". Text passed
 * in directly is stored without going through the formatter.
 */
#include "soap/remotable/XSDateTime.h"

#include "soap/base/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

namespace soap {

namespace {

using namespace std::chrono;

// "yyyy-mm-ddThh:nn:ss.zzz" of a wall-clock time given as time since its epoch.
std::string DateTimeText(milliseconds sinceEpoch)
{
    // Rounding down, not toward zero, keeps the time of day non-negative before the epoch: -1 ms
    // gives day -1 and 23:59:59.999.
    const days day = floor<days>(sinceEpoch);
    const year_month_day date{sys_days{day}};
    const hh_mm_ss<milliseconds> time{sinceEpoch - day};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()), static_cast<int>(time.subseconds().count()));
    return buffer;
}

// Offset of the process time zone from UTC, in seconds, when the local
// wall clock shows `local`.
long LocalOffsetSeconds(TXSDateTime::LocalTime local)
{
    const auto day = floor<days>(local);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{floor<seconds>(local - day)};
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    fields.tm_year = static_cast<int>(date.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.tm_hour = static_cast<int>(time.hours().count());
    fields.tm_min = static_cast<int>(time.minutes().count());
    fields.tm_sec = static_cast<int>(time.seconds().count());
    fields.tm_isdst = -1; // let the zone rules decide whether summer time applies
    return platform::LocalUtcOffsetSeconds(std::mktime(&fields));
}

} // namespace

TXSDateTime::TXSDateTime(std::string text) : FText(std::move(text)) {}

const std::string& TXSDateTime::NativeToXS() const { return FText; }

void TXSDateTime::XSToNative(std::string text) { FText = std::move(text); }

void TXSDateTime::SetLocalDateTime(LocalTime local)
{
    // The text is built aside and moved into FText last, so an exception on the way leaves the old
    // value.
    std::string text = DateTimeText(local.time_since_epoch());
    const long offset = LocalOffsetSeconds(local);
    if (offset == 0) {
        text += 'Z';
    } else {
        // The sign is written separately, so the minutes come from the absolute offset: -12600
        // seconds gives 210 minutes and "-03:30". Seconds beyond a whole minute are dropped.
        const int minutes = static_cast<int>(std::labs(offset) / 60 % (24 * 60));
        char zone[16];
        std::snprintf(zone, sizeof zone, "%s%.2d:%.2d", offset < 0 ? "-" : "+", minutes / 60, minutes % 60);
        text += zone;
    }
    FText = std::move(text);
}

void TXSDateTime::SetUTCDateTime(UTCTime utc) { FText = DateTimeText(utc.time_since_epoch()) + 'Z'; }

const TTypeInfo& TXSDateTime::StaticType()
{
    static const TTypeInfo info{"TXSDateTime", TTypeKind::Scalar,
                                [] { return std::unique_ptr<TRemotable>(std::make_unique<TXSDateTime>()); }};
    return info;
}

const TTypeInfo& TXSDateTime::Type() const { return StaticType(); }

} // namespace soap
