#pragma once
// The program's title and the maker's fixed addresses: settings of the build, shown and opened
// by the About box, the promotion dialog and the Help menu.
#include <QString>

namespace kv {

inline QString ProgramTitle()
{
    return QStringLiteral("Kelvane");
}

inline QString MakerName()
{
    return QStringLiteral("Velmora");
}
inline QString MakerSupportMail()
{
    return QStringLiteral("support@velmora.example");
}
inline QString MakerWebPage()
{
    return QStringLiteral("https://www.velmora.example/kelvane");
}
inline QString MakerDownloadPage()
{
    return QStringLiteral("https://www.velmora.example/kelvane/download");
}
inline QString MakerFaxNumber()
{
    return QStringLiteral("+1 555 0147");
}
// The legal notice of the program's version information.
inline QString MakerCopyright()
{
    return QStringLiteral("Copyright \u00A9 Velmora. All rights reserved.");
}

} // namespace kv
