/*
 * Stands in for the mail program where there is none, answering each attempt to start it with
 * error 429.
 */
#include "exchange/OutlookAutomation.h"

namespace kv {
namespace {

// The automation's "ActiveX component can't create object".
constexpr std::int32_t kCannotCreateObject = 429;

class AbsentOutlook final : public OutlookAutomation {
public:
    bool IsInstalled() const override { return false; }
    OutlookResult<std::shared_ptr<const OutlookApplication>> CreateApplication() override
    {
        return OutlookError{kCannotCreateObject, QStringLiteral("Can't create object")};
    }
};

} // namespace

OutlookAutomation& SystemOutlook()
{
    // Built on the first call and kept until the program ends.
    static AbsentOutlook outlook;
    return outlook;
}

} // namespace kv
