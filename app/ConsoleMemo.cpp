#include "app/ConsoleMemo.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace app {

QMimeData* TConsoleMemo::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(textCursor().selection().toPlainText());
    return data;
}

} // namespace app
