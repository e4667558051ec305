/*
 * Assembles a Qt message box from the caption tables and maps the clicked button back to its role.
 * The map from button pointer to TMsgDlgBtn links the two, since several roles share one Qt role
 * and could not be told apart by it.
 */
#include "app/MessageDlg.h"

#include <QPushButton>
#include <QApplication>
#include <QMessageBox>

#include <map>

namespace app {

namespace {

QMessageBox::Icon IconOf(TMsgDlgType type)
{
    switch (type) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// Guides Qt's placing of the buttons; the result of MessageDlg does not depend on it.
QMessageBox::ButtonRole RoleOf(TMsgDlgBtn button)
{
    switch (button) {
    case TMsgDlgBtn::mbYes:
    case TMsgDlgBtn::mbYesToAll:
    case TMsgDlgBtn::mbAll: return QMessageBox::YesRole;
    case TMsgDlgBtn::mbNo:
    case TMsgDlgBtn::mbNoToAll: return QMessageBox::NoRole;
    case TMsgDlgBtn::mbOK: return QMessageBox::AcceptRole;
    case TMsgDlgBtn::mbCancel:
    case TMsgDlgBtn::mbClose: return QMessageBox::RejectRole;
    case TMsgDlgBtn::mbAbort: return QMessageBox::RejectRole;
    case TMsgDlgBtn::mbRetry: return QMessageBox::AcceptRole;
    case TMsgDlgBtn::mbIgnore: return QMessageBox::AcceptRole;
    case TMsgDlgBtn::mbHelp: return QMessageBox::HelpRole;
    }
    return QMessageBox::ActionRole;
}

} // namespace

TMsgDlgBtn MessageDlg(const QString& text, TMsgDlgType type, std::initializer_list<TMsgDlgBtn> buttons)
{
    QMessageBox box(IconOf(type), MessageBoxCaption(type), text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // A named list, because a braced list cannot stand as an operand of the conditional below.
    const std::initializer_list<TMsgDlgBtn> okOnly{TMsgDlgBtn::mbOK};
    std::map<QAbstractButton*, TMsgDlgBtn> roles;
    for (TMsgDlgBtn b : buttons.size() ? buttons : okOnly) {
        QAbstractButton* added = box.addButton(MessageButtonCaption(b), RoleOf(b));
        roles[added] = b;
        // The last No or Cancel in the list gets Escape: with mbYes, mbNo, mbCancel it is Cancel.
        // Qt treats Escape as a click on that button, so a box with mbYes and mbNo returns mbNo.
        if (b == TMsgDlgBtn::mbCancel || b == TMsgDlgBtn::mbNo)
            box.setEscapeButton(added);
    }
    box.exec();
    // The clicked button can be null, which is not in the map and so yields mbCancel.
    const auto pressed = roles.find(box.clickedButton());
    return pressed != roles.end() ? pressed->second : TMsgDlgBtn::mbCancel;
}

} // namespace app
