// The program: the shell with the sections of this build's edition.
#include "sections/ProgramSections.h"
#include "shell/services/Edition.h"
#include "shell/window/Start.h"

int main(int argc, char** argv)
{
    kv::SetEnabledSections(QStringLiteral(KELVANE_ENABLED_SECTIONS));
    kv::RegisterProgramSections();
    return kv::Main(argc, argv);
}
