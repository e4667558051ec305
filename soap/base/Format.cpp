#include "soap/base/Format.h"

namespace soap {

std::string Format(std::string_view pattern, std::initializer_list<FormatArg> args)
{
    std::string out;
    out.reserve(pattern.size() + 64);
    auto next = args.begin();
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        const char d = pattern[i + 1];
        if (d == '%') {
            out += '%';
            ++i;
        } else if ((d == 's' || d == 'd') && next != args.end()) {
            if (const auto* s = std::get_if<std::string_view>(&*next))
                out += *s;
            else
                out += std::to_string(std::get<std::int64_t>(*next));
            ++next;
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace soap
