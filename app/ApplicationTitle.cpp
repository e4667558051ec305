/*
 * Derives the title from the executable's path, which Qt can supply only once an application
 * object exists.
 */
#include "app/ApplicationTitle.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace app {

QString TitleFromFileName(const QString& fileName)
{
    QString name = QFileInfo(fileName).fileName();
    const qsizetype dot = name.indexOf(u'.');
    // A name starting with a dot is cut to nothing and leaves through the empty check below.
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString ApplicationTitle()
{
    if (!QCoreApplication::instance())
        return {};
    return TitleFromFileName(QCoreApplication::applicationFilePath());
}

} // namespace app
