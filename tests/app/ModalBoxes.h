// Watches for modal message boxes, records what they show and closes them,
// so a test can drive commands that ask the user something.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <vector>

// What one message box showed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;        // captions, sorted
    Qt::WindowModality modality = Qt::NonModal;
};

// While alive, every modal message box that opens is recorded and closed by
// pressing its button captioned `press` (its first button when empty).
class ModalBoxes {
public:
    explicit ModalBoxes(QString press = {});
    ~ModalBoxes();
    ModalBoxes(const ModalBoxes&) = delete;
    ModalBoxes& operator=(const ModalBoxes&) = delete;

    // The boxes seen so far, in order.
    const std::vector<SeenBox>& Seen() const { return FSeen; }

private:
    void Look();

    QString FPress;
    QTimer FTimer;
    std::vector<SeenBox> FSeen;
};

// While alive, a modal message box that opens when no ModalBoxes watches
// fails the running test and is closed, instead of hanging it.
class UnexpectedBoxes {
public:
    UnexpectedBoxes();
    ~UnexpectedBoxes();
    UnexpectedBoxes(const UnexpectedBoxes&) = delete;
    UnexpectedBoxes& operator=(const UnexpectedBoxes&) = delete;

private:
    QTimer FTimer;
};
