#include "app/MessageDlg.h"

#include "ModalBoxes.h"
#include "app/ApplicationTitle.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>

namespace {

using app::TMsgDlgBtn;
using app::TMsgDlgType;

TEST(MessageDlg, ShowsTheTurkishCaptionAndIconOfEachKind)
{
    struct Case {
        TMsgDlgType type;
        QString title;
        QMessageBox::Icon icon;
    } cases[] = {
        {TMsgDlgType::mtWarning, "Uyarı", QMessageBox::Warning},
        {TMsgDlgType::mtError, "Hata", QMessageBox::Critical},
        {TMsgDlgType::mtInformation, "Bilgi", QMessageBox::Information},
        {TMsgDlgType::mtConfirmation, "Onay", QMessageBox::Question},
        {TMsgDlgType::mtCustom, app::ApplicationTitle(), QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        ModalBoxes boxes;
        EXPECT_EQ(app::MessageDlg("metin", c.type, {TMsgDlgBtn::mbOK}), TMsgDlgBtn::mbOK);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].title, c.title);
        EXPECT_EQ(boxes.Seen()[0].icon, c.icon);
        EXPECT_EQ(boxes.Seen()[0].text, "metin");
        EXPECT_EQ(boxes.Seen()[0].buttons, QStringList{"TAMAM"});
    }
}

TEST(MessageDlg, CaptionsEveryButtonInTurkishAndReturnsThePressedOne)
{
    const std::initializer_list<TMsgDlgBtn> all = {
        TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo, TMsgDlgBtn::mbOK, TMsgDlgBtn::mbCancel,
        TMsgDlgBtn::mbAbort, TMsgDlgBtn::mbRetry, TMsgDlgBtn::mbIgnore, TMsgDlgBtn::mbAll,
        TMsgDlgBtn::mbNoToAll, TMsgDlgBtn::mbYesToAll, TMsgDlgBtn::mbHelp, TMsgDlgBtn::mbClose};
    ModalBoxes boxes("T&ekrar");
    EXPECT_EQ(app::MessageDlg("?", TMsgDlgType::mtConfirmation, all), TMsgDlgBtn::mbRetry);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    QStringList expected = {"&Evet", "&Hayır", "TAMAM", "Vazgeç", "&İptal", "T&ekrar",
                            "&Aldırma", "&Tümü", "Tü&müne Hayır", "Tümüne E&vet", "&Yardım", "&Kapat"};
    expected.sort();
    EXPECT_EQ(boxes.Seen()[0].buttons, expected);
}

TEST(MessageDlg, PictureButtonKindsHaveTheirOwnDefaultCaptions)
{
    EXPECT_EQ(app::BitBtnKindCaption(TMsgDlgBtn::mbCancel), "Vazgeç");
    EXPECT_EQ(app::BitBtnKindCaption(TMsgDlgBtn::mbAbort), "İptal");
    EXPECT_EQ(app::BitBtnKindCaption(TMsgDlgBtn::mbNoToAll), "");
    EXPECT_EQ(app::BitBtnKindCaption(TMsgDlgBtn::mbYesToAll), "");
}

TEST(StandardButtons, OfTheToolkitCarryTheTurkishCaptions)
{
    struct Case {
        QMessageBox::StandardButton button;
        QString caption;
    } cases[] = {
        {QMessageBox::Ok, "TAMAM"},         {QMessageBox::Cancel, "Vazgeç"},
        {QMessageBox::Yes, "&Evet"},        {QMessageBox::No, "&Hayır"},
        {QMessageBox::Abort, "&İptal"},     {QMessageBox::Retry, "T&ekrar"},
        {QMessageBox::Ignore, "&Aldırma"},  {QMessageBox::YesToAll, "Tümüne E&vet"},
        {QMessageBox::NoToAll, "Tü&müne Hayır"}, {QMessageBox::Help, "&Yardım"},
        {QMessageBox::Close, "&Kapat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        QMessageBox box(QMessageBox::Critical, "t", "x", c.button);
        ASSERT_NE(box.button(c.button), nullptr);
        EXPECT_EQ(box.button(c.button)->text(), c.caption);
    }
}

} // namespace
