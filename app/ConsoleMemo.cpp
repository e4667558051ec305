#include "app/ConsoleMemo.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

namespace app {

TConsoleMemo::TConsoleMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // Read-only: nothing to undo, and an undo stack would keep every line
    // appended a second time.
    setUndoRedoEnabled(false);
}

void TConsoleMemo::AppendLine(const QString& text)
{
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + u'\n');
    KeepWithinLimit();
    cursor.movePosition(QTextCursor::End);
    setTextCursor(cursor);
    ensureCursorVisible();
}

QString TConsoleMemo::LimitNote() const
{
    return QStringLiteral("[earlier lines removed at the console's limit of %1 characters]").arg(FLimit);
}

void TConsoleMemo::KeepWithinLimit()
{
    QTextDocument* doc = document();
    if (doc->characterCount() <= FLimit)
        return;
    const QString note = LimitNote();
    const bool noted = doc->firstBlock().text() == note;
    const int excess = doc->characterCount() - FLimit / 4 * 3 + (noted ? 0 : static_cast<int>(note.size()) + 1);
    // Whole lines from the oldest on, the note kept; never the last, empty
    // block that follows the last line break.
    const QTextBlock from = noted ? doc->firstBlock().next() : doc->firstBlock();
    QTextBlock to = from;
    int removed = 0;
    while (removed < excess && to.isValid() && to.next().isValid()) {
        removed += to.length();
        to = to.next();
    }
    QTextCursor cursor(doc);
    cursor.setPosition(from.position());
    cursor.setPosition(to.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    if (!noted) {
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(note + u'\n');
    }
}

QMimeData* TConsoleMemo::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    data->setText(textCursor().selection().toPlainText());
    return data;
}

} // namespace app
