// TXSDateTime: a date and time held as the text of its value, e.g.
// "2024-03-01T10:00:00.000+03:00".
#pragma once

#include "soap/remotable/RemotableXS.h"

#include <chrono>
#include <string>

namespace soap {

class TXSDateTime : public TRemotableXS {
public:
    // A wall-clock date and time of the process time zone, to the millisecond.
    using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;
    // An instant in UTC, to the millisecond.
    using UTCTime = std::chrono::sys_time<std::chrono::milliseconds>;

    // An empty date-time: its text is "".
    TXSDateTime() = default;
    // Holds `text` unchanged as the value (no check is made).
    explicit TXSDateTime(std::string text);

    // The value's text, exactly as held.
    const std::string& NativeToXS() const override;
    // Holds `text` unchanged as the value (no check is made).
    void XSToNative(std::string text) override;
    // Holds "yyyy-mm-ddThh:nn:ss.zzz" of `local` followed by the offset of
    // the process time zone (TZ) from UTC at that moment: "Z" for zero, else
    // "+hh:mm" ahead of UTC or "-hh:mm" behind it. A wall-clock time that the
    // zone skips takes the offset the C library chooses for it.
    void SetLocalDateTime(LocalTime local);
    // Holds "yyyy-mm-ddThh:nn:ss.zzz" of `utc` followed by "Z".
    void SetUTCDateTime(UTCTime utc);

    // The scalar type description "TXSDateTime"; Create gives an empty date-time.
    static const TTypeInfo& StaticType();
    // StaticType(), for any date-time.
    const TTypeInfo& Type() const override;

private:
    std::string FText;
};

} // namespace soap
