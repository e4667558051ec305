// The application title: the caption of the save confirmation and of the
// error box, taken from the executable's file name.
#pragma once

#include <QString>

namespace app {

// The title for an executable named `fileName` (directories are ignored):
// the name up to its first dot, every character after the first in lower
// case ("MY.TEST.EXE" gives "My"); an empty name gives an empty title.
QString TitleFromFileName(const QString& fileName);

// The title of the running program, from its own executable's file name;
// empty before the application object exists.
QString ApplicationTitle();

} // namespace app
