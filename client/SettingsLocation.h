// Where the settings file lives. Beside the program when the program's folder
// holds one (readable or not) or may be written to (a copy in a folder of its own); otherwise,
// for a program installed where its user cannot write, in the user's
// configuration folder: $XDG_CONFIG_HOME/TorvexaTest/TorvexaTest.ini, or
// ~/.config/TorvexaTest/TorvexaTest.ini when XDG_CONFIG_HOME is unset, empty
// or not an absolute path.
#pragma once

#include <filesystem>
#include <string>

namespace client {

// What the choice depends on, gathered by SettingsFilePath(programDir).
struct TSettingsPlaces {
    std::filesystem::path ProgramDir;
    // False only when the program's folder exists and refuses writes.
    bool ProgramDirWritable = true;
    std::string XdgConfigHome; // $XDG_CONFIG_HOME, empty when unset
    std::string Home;          // $HOME, empty when unset
};

struct TSettingsFile {
    std::filesystem::path Path;
    // Whether Path lies in the user's configuration folder, whose missing
    // folders the first start makes (beside the program, none are made).
    bool InUserConfig = false;
};

// The settings file for `places`: ProgramDir/TorvexaTest.ini when
// ProgramDir holds an entry of that name (a file, or a link even when it
// loops or leads nowhere: an unreadable file there is reported by its
// reader, not passed over) or ProgramDir is writable, else the file in the
// user's configuration folder; ProgramDir/TorvexaTest.ini also when neither
// XDG_CONFIG_HOME nor HOME gives an absolute folder.
TSettingsFile SettingsFile(const TSettingsPlaces& places);

// SettingsFile for `programDir`, with its writability
// (soap::platform::FolderRefusesWrites: a missing folder counts as
// writable) and the environment of this process.
TSettingsFile SettingsFile(const std::filesystem::path& programDir);

// For a file in the user's configuration folder, creates the missing folders
// above it with mode 0700 (as that folder wants them); nothing for a file
// beside the program. Returns false when a folder cannot be made; the write
// that follows then reports the file.
bool MakeSettingsFolder(const TSettingsFile& file);

} // namespace client
