/*
 * Hands out the one shared set of slots, empty until filled.
 */
#include "shell/services/MainWindowServices.h"

#include <QMenu>
#include <QWidget>

namespace kv {

MainWindowServicesValues& MainWindowServices()
{
    static MainWindowServicesValues services;
    return services;
}

} // namespace kv
