// The program: the shell with the sections of this build.
#include "sections/ProgramSections.h"
#include "shell/Start.h"

int main(int argc, char** argv)
{
    kv::RegisterProgramSections();
    return kv::Main(argc, argv);
}
