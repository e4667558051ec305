// The window's console: a read-only plain text view that keeps what calls
// append within a limit, and whose copies are plain text only.
//
// Every call appends what the service answered, up to a message's printed
// limit each: without a limit of its own the console would grow for as long
// as the window runs. Qt's own view would also offer the selection as HTML
// and Markdown, made from the whole selection when a program asks for the
// clipboard's forms: seconds, even minutes, for a console of long lines,
// with the window stalled meanwhile.
#pragma once

#include <QPlainTextEdit>
#include <QString>

class QMimeData;

namespace app {

// The most characters the console holds: sixteen of the longest messages a
// call can show, or some twenty thousand ordinary lines; tens of megabytes
// of the view's memory at most.
inline constexpr int MaxConsoleCharacters = 1024 * 1024;

class TConsoleMemo final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit TConsoleMemo(QWidget* parent);

    // Appends `text` as a line at the end. When the console then holds more
    // than its limit, its oldest lines give way, down to three quarters of
    // the limit, and its first line says so (LimitNote()).
    void AppendLine(const QString& text);
    // For tests: another limit than MaxConsoleCharacters.
    void SetCharacterLimit(int characters) { FLimit = characters; }

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    // The line that stands first once older lines have given way.
    QString LimitNote() const;
    void KeepWithinLimit();

    int FLimit = MaxConsoleCharacters;
};

} // namespace app
