// Sets the process time zone (TZ) for a scope and restores the previous one.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace support {

class TimeZoneScope {
public:
    // `tz` in POSIX form: "<+03>-3" is three hours ahead of UTC.
    explicit TimeZoneScope(const char* tz)
    {
        if (const char* old = std::getenv("TZ"))
            FOld = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZoneScope()
    {
        if (FOld)
            setenv("TZ", FOld->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> FOld;
};

} // namespace support
