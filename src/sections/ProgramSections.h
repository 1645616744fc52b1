#pragma once
// The sections this program is built with: one module each, registered with the main window
// before it is made (app/main.cpp).
//
// How a section plugs in (the budget is the example to copy):
//   1. src/<section>/records/: its record types, payload codec, row readers and writers, and its
//      record-cache store (RegisterRecordStore, records/RecordStore.h) with its scopes; writers
//      change rows inside a RecordWriteGuard. Widget-free: it links kelvane_records only.
//   2. src/<section>/view/: its windows and dialogs, and its SectionModule
//      (shell/window/SectionModule.h): code, window, private-switch refresh, RegisterRecords, and
//      the menu entries of shell/window/SectionModule.cpp's SectionMenuEntries connected to its
//      handlers.
//   3. src/CMakeLists.txt: kelvane_records_library(...) and kelvane_section_view(...);
//      tests/CMakeLists.txt: the two kelvane_tests(...) lines.
//   4. ProgramSections.cpp: RegisterSectionModule(std::make_shared<TheModule>()).
//
// What adds entries to the sections' menus without being a section (the imports and the export
// of exchange/view) is a SectionAddOn, registered here after the sections: it connects its own
// entries and reaches a section through its module (RunImport, ShownWindow).
namespace kv {

void RegisterProgramSections();

} // namespace kv
