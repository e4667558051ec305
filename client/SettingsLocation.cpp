#include "client/SettingsLocation.h"

#include "client/Settings.h"
#include "soap/base/Platform.h"

#include <cstdlib>
#include <system_error>

namespace client {

namespace {

constexpr char ConfigFolderName[] = "TorvexaTest";

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Makes `folder` and the missing folders above it.
bool MakeFolders(const std::filesystem::path& folder)
{
    std::error_code error;
    if (folder.empty() || std::filesystem::is_directory(folder, error))
        return true;
    if (folder.has_relative_path() && folder.parent_path() != folder && !MakeFolders(folder.parent_path()))
        return false;
    return soap::platform::MakePrivateFolder(folder);
}

// Whether the folder holds an entry of that name, of any kind: a link that
// loops or leads nowhere counts, so that a file that is there but cannot be
// read is reported rather than passed over for another one.
bool HoldsEntry(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found;
}

} // namespace

TSettingsFile SettingsFile(const TSettingsPlaces& places)
{
    TSettingsFile besideProgram{places.ProgramDir / SettingsFileName, false};
    if (places.ProgramDirWritable || HoldsEntry(besideProgram.Path))
        return besideProgram;
    std::filesystem::path configHome = places.XdgConfigHome;
    if (!configHome.is_absolute()) {
        const std::filesystem::path home = places.Home;
        if (!home.is_absolute())
            return besideProgram;
        configHome = home / ".config";
    }
    return {configHome / ConfigFolderName / SettingsFileName, true};
}

TSettingsFile SettingsFile(const std::filesystem::path& programDir)
{
    return SettingsFile({programDir, !soap::platform::FolderRefusesWrites(programDir), Environment("XDG_CONFIG_HOME"),
                         Environment("HOME")});
}

bool MakeSettingsFolder(const TSettingsFile& file)
{
    return !file.InUserConfig || MakeFolders(file.Path.parent_path());
}

} // namespace client
