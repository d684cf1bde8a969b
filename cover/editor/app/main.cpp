// covereditor [/e | <cover sheet file>]
#include "cover/editor/app/main_frame.h"
#include "uiwidgets/program_start.h"
#include "uiwidgets/qt_prompter.h"

// Hands RunWindowedProgram a start record whose fnRun passes the arguments after the program name
// to the cover editor, together with Qt screen metrics.
int main(int argc, char** argv)
{
    CProgramStart start;
    start.pszDesktopEntry = "covereditor";
    start.fnRun = [&argc, argv](CQtPrompter& prompter, const auto&) {
        const std::vector<std::string> args(argv + 1, argv + argc);
        cvr::CQtScreenMetrics metrics;
        return cvr::RunCoverEditor(args, prompter, metrics);
    };
    return RunWindowedProgram(argc, argv, start);
}
