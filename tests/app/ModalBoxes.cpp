#include "ModalBoxes.h"

#include <QAbstractButton>
#include <QApplication>

#include <utility>

ModalBoxes::ModalBoxes(QString press) : FPress(std::move(press))
{
    // The boxes run their own event loop, which also runs this timer.
    FTimer.setInterval(5);
    QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
    FTimer.start();
}

ModalBoxes::~ModalBoxes() = default;

void ModalBoxes::Look()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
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
