#pragma once
// Small helpers the budget window's parts build their controls with.
#include "shell/controls/Controls.h"
#include "shell/services/Twips.h"

#include <QLabel>
#include <QPushButton>
#include <QString>

namespace kv::budgetview {

using kv::NewButton;
using kv::NewLabel;

// A label's colours (and its grey border unless border is false) as a style sheet.
inline QString Colours(const char* background, const char* text, bool border = true)
{
    return QStringLiteral("QLabel{background:%1;color:%2;%3}")
        .arg(QLatin1String(background), QLatin1String(text),
             border ? QStringLiteral("border:1px solid #808080") : QString());
}

inline int Px(int twips, const QWidget* widget)
{
    return TwipsToPixelsX(twips, widget);
}
inline int PxY(int twips, const QWidget* widget)
{
    return TwipsToPixelsY(twips, widget);
}

} // namespace kv::budgetview
