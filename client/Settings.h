// Under which names the service address is stored in the settings file,
// read and written by the window and read by the command line tool.
#pragma once

namespace client {

// The settings file's name; it does not follow the executable's name.
inline constexpr char SettingsFileName[] = "TorvexaTest.ini";
inline constexpr char SettingsSection[] = "Ayarlar";
inline constexpr char AddressKey[] = "ServisAdres";
// Written on the first start and the fallback of every read.
inline constexpr char DefaultServiceAddress[] = "https://localhost:8080";

} // namespace client
