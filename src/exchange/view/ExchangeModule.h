#pragma once
// The imports from other programs' files and the address book's export, plugged into the
// sections' menus: the Import entries of the calendar, address book, memo and task menus and the
// address book's Export entry. Registered beside the sections (sections/ProgramSections.cpp);
// each entry runs on the section's shown window through the section's module, which keeps it up
// to date.
#include "shell/window/SectionModule.h"

namespace kv {

class ExchangeModule final : public SectionAddOn {
public:
    void ConnectActions(SectionActions& actions) override;
};

} // namespace kv
