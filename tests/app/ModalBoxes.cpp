#include "ModalBoxes.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

#include <utility>

namespace {

int watching = 0;

QMessageBox* OpenBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() ? box : nullptr;
}

} // namespace

ModalBoxes::ModalBoxes(QString press) : FPress(std::move(press))
{
    ++watching;
    // The boxes run their own event loop, which also runs this timer.
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
    FTimer.start();
}

ModalBoxes::~ModalBoxes()
{
    --watching;
}

void ModalBoxes::Look()
{
    QMessageBox* box = OpenBox();
    if (!box)
        return;
    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.modality = box->windowModality();
    QAbstractButton* first = nullptr;
    QAbstractButton* named = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        seen.buttons << button->text();
        if (!first)
            first = button;
        if (!FPress.isEmpty() && button->text() == FPress)
            named = button;
    }
    seen.buttons.sort();
    FSeen.push_back(seen);
    if (QAbstractButton* target = named ? named : first)
        target->click();
    else
        box->reject();
}

UnexpectedBoxes::UnexpectedBoxes()
{
    FTimer.setInterval(50);
    QObject::connect(&FTimer, &QTimer::timeout, [] {
        QMessageBox* box = OpenBox();
        if (!box || watching > 0)
            return;
        ADD_FAILURE() << "unexpected message box: " << box->text().toStdString();
        box->reject();
    });
    FTimer.start();
}

UnexpectedBoxes::~UnexpectedBoxes() = default;
