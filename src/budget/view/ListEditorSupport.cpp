/*
 * Turns a failure code into a message box: -12 shows message 12, while 7 shows "Error # 7" with
 * its description below.
 */
#include "budget/view/ListEditorSupport.h"

#include "storage/ShellServices.h"
#include "texts/MessageTable.h"

namespace kv {

void ShowListFailure(int code)
{
    constexpr int kErrorMessage = 206; // "Error #"
    if (code < 0)
        ShowOkMessage(GetMessageText(-code));
    else
        ShowOkMessage(GetMessageText(kErrorMessage) + QLatin1Char(' ') + QString::number(code) +
                      QLatin1Char('\n') + DaoErrorText(code));
}

} // namespace kv
