// libFuzzer target: any bytes as the settings file. Reading a key either
// gives a value or names the file's problem. Writing ServisAdres fails only
// when the file has a problem; when it succeeds and the file reads as text,
// ServisAdres reads back as written, and, on a file that was text, another
// key of the section and a key of another section read as before. Anything else (a crash, a sanitizer
// report, another exception) is a finding.
#include "client/IniFile.h"
#include "soap/base/Exceptions.h"
#include "soap/base/Platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr char Address[] = "http://127.0.0.1:8080/soap";

// A file of this process in memory where the system has such a folder:
// every write is flushed to disk, which tmpfs makes cheap.
const std::string& FileName()
{
    static const std::string name = [] {
        std::error_code error;
        std::filesystem::path folder = "/dev/shm";
        if (!std::filesystem::is_directory(folder, error))
            folder = std::filesystem::temp_directory_path();
        char unique[32];
        std::snprintf(unique, sizeof unique, "%016llx",
                      static_cast<unsigned long long>(soap::platform::RandomBits()));
        return (folder / ("ini-fuzz-" + std::string(unique) + ".ini")).string();
    }();
    return name;
}

[[noreturn]] void Finding(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    {
        std::ofstream file(FileName(), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    client::TIniFile ini(FileName());
    const client::TIniRead before = ini.Read("Ayarlar", "ServisAdres", "fallback");
    const client::TIniRead neighbour = ini.Read("Ayarlar", "Other", "fallback");
    const client::TIniRead elsewhere = ini.Read("Other", "ServisAdres", "fallback");
    try {
        ini.WriteString("Ayarlar", "ServisAdres", Address);
    } catch (const soap::Exception& e) {
        if (before.Problem.empty())
            Finding("a readable file was not written", e.Message());
        return 0;
    }
    const client::TIniRead after = ini.Read("Ayarlar", "ServisAdres", "fallback");
    if (!before.Problem.empty()) {
        // A file that is no text is written all the same; it may hold a NUL
        // character still, or have lost it with the line replaced.
        if (after.Problem.empty() && after.Value != Address)
            Finding("ServisAdres reads back as", after.Value);
        return 0;
    }
    if (after.Value != Address || !after.Problem.empty())
        Finding("ServisAdres reads back as", after.Value + " (" + after.Problem + ")");
    if (ini.Read("Ayarlar", "Other", "fallback").Value != neighbour.Value)
        Finding("another key of the section changed from", neighbour.Value);
    if (ini.Read("Other", "ServisAdres", "fallback").Value != elsewhere.Value)
        Finding("the key of another section changed from", elsewhere.Value);
    return 0;
}
