// The window's console: a read-only plain text view whose copies are plain
// text only. Qt's own view would offer the selection as HTML and Markdown
// too, made from the whole selection when a program asks for the clipboard's
// forms: seconds, even minutes, for a console of long lines, with the window
// stalled meanwhile.
#pragma once

#include <QPlainTextEdit>

class QMimeData;

namespace app {

class TConsoleMemo final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TConsoleMemo(QWidget* parent) : QPlainTextEdit(parent) {}

protected:
    QMimeData* createMimeDataFromSelection() const override;
};

} // namespace app
