// pageviewer [/T<title>] [/P] [/S] [<file>]
#include "uiwidgets/program_start.h"
#include "uiwidgets/qt_prompter.h"
#include "viewer/app/main_frame.h"

int main(int argc, char** argv)
{
    CProgramStart start;
    start.pszDesktopEntry = "pageviewer";
    // The arguments after argv[0] are copied into strings for RunPageViewer. The lambda captures
    // argc by reference and argv by value.
    start.fnRun = [&argc, argv](CQtPrompter& prompter, const auto&) {
        const std::vector<std::string> args(argv + 1, argv + argc);
        return viewer::RunPageViewer(args, prompter);
    };
    return RunWindowedProgram(argc, argv, start);
}
