#include "storage/OpenFileDamage.h"

#include "platform/Dao.h"
#include "storage/KeyRecords.h"
#include "storage/SafetyCopyOffer.h"
#include "storage/Session.h"
#include "storage/Users.h"

#include <QDir>

namespace kv {
namespace {

constexpr std::int64_t kKeyRecordSection = 1;
constexpr std::int64_t kUserRowSection = 2;

} // namespace

int MissingOpeningRecords()
{
    StorageSession& s = Session();
    if (!s.CurrentDatabase.IsOpen())
        return 0;
    bool key = false;
    bool anyUser = false;
    bool ownUser = false;
    try {
        // The table itself, not an index: an index may still know rows the table lost.
        RowStream rs = s.CurrentDatabase.OpenRowStream(
            QStringLiteral("SELECT fPK, fSec, fSub, fD2 FROM tt WHERE fSec<3"));
        while (rs.Next()) {
            const std::int64_t section = rs.Integer(1);
            const std::int64_t sub = rs.Integer(2);
            key = key || (section == kKeyRecordSection && (sub == 1 || sub == 2));
            if (section == kUserRowSection) {
                anyUser = true;
                ownUser = ownUser || rs.Integer(0) == s.CurrentUser.Id;
            }
        }
    } catch (const DaoError&) {
        return 0;
    }
    if (!anyUser)
        return NoUserRowCode;
    if (!ownUser)
        return DamagedUserRowCode;
    return key ? 0 : KeyRecordsMissingCode;
}

QString OpenFileDamageText(int code, DamageMoment moment)
{
    if (code == 0)
        return QString();
    QString text = code == DamagedUserRowCode
                       ? QStringLiteral("The database file is damaged: your user record is no "
                                        "longer where this session found it, so the passphrase "
                                        "cannot open the file as it is.")
                       : OpeningRecordsDamageText(code);
    if (text.isEmpty())
        text = QStringLiteral("The database file is damaged.");
    const QString path = QDir::toNativeSeparators(Session().DbPath);
    text += QStringLiteral("\n\nSomething other than Kelvane has changed ") + path +
            QStringLiteral(" while it was open.");
    switch (moment) {
    case DamageMoment::Unlock:
        text += QStringLiteral(" Your passphrase is the one this database was opened with, "
                               "so Kelvane goes on with it; what you save is written to the file "
                               "as before.");
        break;
    case DamageMoment::WrongUnlock:
        text += QStringLiteral(" The passphrase you typed is not the one this database was "
                               "opened with.");
        break;
    case DamageMoment::Settings:
        text += QStringLiteral(" Your settings could not be saved; the records you save are "
                               "written to the file as before.");
        break;
    case DamageMoment::Close:
        text += QStringLiteral(" The file is closed; every record you saved is in it. Only the "
                               "settings of this session were not written to it.");
        break;
    }
    text += moment == DamageMoment::Close
                ? QStringLiteral("\n\nIt does not open as it is: the next opening names this "
                                 "damage again")
                : QStringLiteral("\n\nOnce closed, the file does not open as it is: the next "
                                 "opening names this damage again");
    if (const std::optional<SoundSafetyCopy> copy = FindSoundSafetyCopy(Session().DbPath, false))
        text += QStringLiteral(" and offers the sound copy in its place, keeping the damaged "
                               "file beside it.\n\n") +
                DescribeSafetyCopy(*copy);
    else
        text += QStringLiteral(". There is no sound safety copy of it.");
    return text;
}

} // namespace kv
