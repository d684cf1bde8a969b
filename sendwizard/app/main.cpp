// sendwizard [-S<paper>] [-C<compression>] [-P<printer>] [-D<text>] <work file>
#include "sendwizard/app/main_sheet.h"
#include "uiwidgets/program_start.h"
#include "uiwidgets/qt_prompter.h"

int main(int argc, char** argv)
{
    // Started by the printer driver with its work file: no desktop entry of its own.
    CProgramStart start;
    start.fnRun = [&argc, argv](CQtPrompter& prompter, const auto&) {
        std::vector<std::string> args(argv + 1, argv + argc);
        CQtSheetRunner runner(prompter);
        return RunSendWizard(args, prompter, runner);
    };
    return RunWindowedProgram(argc, argv, start);
}
