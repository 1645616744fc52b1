/*
 * Runs modal dialogs through the shared table's ShowModal slot when it is filled, otherwise
 * through the dialog's own exec.
 */
#include "shell/services/MainWindowSlots.h"

#include <QDialog>

namespace kv {

MainWindowSlotTable& MainWindowSlots()
{
    static MainWindowSlotTable table;
    return table;
}

int ShowModalDialog(QDialog& dialog)
{
    if (MainWindowSlots().ShowModal)
        return MainWindowSlots().ShowModal(dialog);
    return dialog.exec();
}

} // namespace kv
