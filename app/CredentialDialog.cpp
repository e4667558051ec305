#include "app/CredentialDialog.h"

#include "app/ApplicationTitle.h"
#include "app/DialogTexts.h"
#include "soap/base/PrintableText.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace app {

namespace {

constexpr char DialogTitle[] = "Kimlik Doğrulama";
constexpr char ServerAsks[] = "Sunucu kullanıcı adı ve parola istiyor:";
constexpr char ProxyAsks[] = "Vekil sunucu kullanıcı adı ve parola istiyor:";
constexpr char UserNameLabel[] = "Kullanıcı adı:";
constexpr char PasswordLabel[] = "Parola:";
// The widest the address may stand in the dialog, in pixels: the window's
// own width.
constexpr int AddressWidth = 570;

} // namespace

std::optional<soap::TCredentials> AskCredentials(const soap::TCredentialRequest& request)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName("CredentialDialog");
    dialog.setWindowTitle(QString::fromUtf8(DialogTitle));
    dialog.setModal(true);

    auto* layout = new QFormLayout(&dialog);
    // The address as the console shows it: a bidirectional control in it
    // would turn the text around above the password field, and an
    // address of thousands of characters would push the buttons off the
    // screen; its middle gives way, its host and its end stay.
    auto* question = new QLabel;
    question->setObjectName("Question");
    question->setTextFormat(Qt::PlainText);
    const QString address = QString::fromStdString(soap::PrintableText(request.URL));
    question->setText(QString::fromUtf8(request.Proxy ? ProxyAsks : ServerAsks) + "\n" +
                      QFontMetrics(question->font()).elidedText(address, Qt::ElideMiddle, AddressWidth));
    layout->addRow(question);
    auto* userName = new QLineEdit;
    userName->setObjectName("UserName");
    layout->addRow(QString::fromUtf8(UserNameLabel), userName);
    auto* password = new QLineEdit;
    password->setObjectName("Password");
    password->setEchoMode(QLineEdit::Password);
    layout->addRow(QString::fromUtf8(PasswordLabel), password);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(MessageButtonCaption(TMsgDlgBtn::mbOK));
    buttons->button(QDialogButtonBox::Cancel)->setText(MessageButtonCaption(TMsgDlgBtn::mbCancel));
    // The dialog comes up in the middle of whatever the user does: keys
    // meant for the address field land in it, and an Enter meant for the
    // window would send them to the server as credentials. So OK, the
    // default button, takes nothing in the first moment.
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setEnabled(false);
    // Counted from the moment the dialog runs, once it is shown.
    QTimer::singleShot(0, ok, [ok] {
        QTimer::singleShot(CredentialDialogSettleTime, ok, [ok] { ok->setEnabled(true); });
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addRow(buttons);

    // The wait cursor of a running call must not hide the dialog's own.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    QApplication::restoreOverrideCursor();
    if (!accepted)
        return std::nullopt;
    return soap::TCredentials{userName->text().toStdString(), password->text().toStdString()};
}

} // namespace app
