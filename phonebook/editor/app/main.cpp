// bookmanager [book file]: the phone book editor.
#include "phonebook/editor/app/main_frame.h"
#include "phonebook/editor/book_dialogs.h"
#include "uiwidgets/program_start.h"
#include "uiwidgets/qt_prompter.h"

int main(int argc, char** argv)
{
    CProgramStart start;
    start.pszDesktopEntry = "bookmanager";
    start.fnRun = [&argc, argv](CQtPrompter& prompter, const auto&) {
        // The arguments' own bytes (the application took its options out): a path is a path
        // whatever its encoding.
        const std::vector<std::string> args(argv + 1, argv + argc);
        CBookpickerDialogs dialogs;
        CQtEditorHost host(prompter, dialogs);
        return RunBookManager(args, prompter, dialogs, host);
    };
    return RunWindowedProgram(argc, argv, start);
}
