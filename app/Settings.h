// Where and under which names the service address is stored: the settings
// file beside the program, read and written by the window and read by the
// command line tool.
#pragma once

#include <QString>

namespace app {

// The settings file's name; it does not follow the executable's name.
inline const QString SettingsFileName = QStringLiteral("TorvexaTest.ini");
inline const QString SettingsSection = QStringLiteral("Ayarlar");
inline const QString AddressKey = QStringLiteral("ServisAdres");
// Written on the first start and the fallback of every read.
inline const QString DefaultServiceAddress = QStringLiteral("https://localhost:8080");

} // namespace app
