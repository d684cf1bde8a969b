// envsetup: the driver environment sheet (the driver header and the printer faxes go to).
#include "envsetup/app/envsetup_sheet.h"
#include "uiwidgets/program_start.h"
#include "uiwidgets/qt_prompter.h"

int main(int argc, char** argv)
{
    CProgramStart start;
    start.pszDesktopEntry = "envsetup";
    start.fnRun = [](CQtPrompter& prompter, const auto&) {
        CQtEnvsetupRunner runner(prompter);
        return RunEnvsetup(runner);
    };
    return RunWindowedProgram(argc, argv, start);
}
