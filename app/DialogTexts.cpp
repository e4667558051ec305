/*
 * Looks captions up in constant tables, using the enum value itself as the row index. The order of
 * the rows is therefore part of the logic, and the button table is checked for it at compile time.
 */
#include "app/DialogTexts.h"

#include "app/ApplicationTitle.h"

#include <iterator>

namespace app {

namespace {

// The two captions can differ: mbAbort has an access key only in a message box. An empty second
// caption marks a role without a picture button.
struct ButtonTexts {
    TMsgDlgBtn role;
    const char* messageBox;
    const char* bitBtnKind;
};

// Rows in the order of TMsgDlgBtn.
constexpr ButtonTexts Buttons[] = {
    {TMsgDlgBtn::mbYes, "&Evet", "&Evet"},
    {TMsgDlgBtn::mbNo, "&Hayır", "&Hayır"},
    {TMsgDlgBtn::mbOK, "TAMAM", "TAMAM"},
    {TMsgDlgBtn::mbCancel, "Vazgeç", "Vazgeç"},
    {TMsgDlgBtn::mbAbort, "&İptal", "İptal"},
    {TMsgDlgBtn::mbRetry, "T&ekrar", "T&ekrar"},
    {TMsgDlgBtn::mbIgnore, "&Aldırma", "&Aldırma"},
    {TMsgDlgBtn::mbAll, "&Tümü", "&Tümü"},
    {TMsgDlgBtn::mbNoToAll, "Tü&müne Hayır", ""},
    {TMsgDlgBtn::mbYesToAll, "Tümüne E&vet", ""},
    {TMsgDlgBtn::mbHelp, "&Yardım", "&Yardım"},
    {TMsgDlgBtn::mbClose, "&Kapat", "&Kapat"},
};

// Row i must carry role i, so mbOK sits at index 2, and there must be mbClose + 1 = 12 rows. The
// size test relies on mbClose staying the last role.
constexpr bool InRoleOrder()
{
    for (int i = 0; i < static_cast<int>(std::size(Buttons)); ++i)
        if (static_cast<int>(Buttons[i].role) != i)
            return false;
    return std::size(Buttons) == static_cast<std::size_t>(TMsgDlgBtn::mbClose) + 1;
}
static_assert(InRoleOrder(), "one row per role, in the order of TMsgDlgBtn");

// Rows in the order of TMsgDlgType; the custom kind takes the title.
constexpr const char* BoxCaptions[] = {"Uyarı", "Hata", "Bilgi", "Onay", nullptr};

const ButtonTexts& Row(TMsgDlgBtn button)
{
    return Buttons[static_cast<int>(button)];
}

} // namespace

QString MessageButtonCaption(TMsgDlgBtn button)
{
    return QString::fromUtf8(Row(button).messageBox);
}

QString BitBtnKindCaption(TMsgDlgBtn button)
{
    return QString::fromUtf8(Row(button).bitBtnKind);
}

QString MessageBoxCaption(TMsgDlgType type)
{
    const char* caption = BoxCaptions[static_cast<int>(type)];
    // Only the entry for mtCustom is null, and it selects the title.
    return caption ? QString::fromUtf8(caption) : ApplicationTitle();
}

} // namespace app
