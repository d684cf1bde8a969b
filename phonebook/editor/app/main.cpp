// bookmanager [book file]: the phone book editor.
#include "phonebook/editor/app/main_frame.h"
#include "phonebook/editor/book_dialogs.h"
#include "uiwidgets/program_start.h"
#include "uiwidgets/qt_prompter.h"

#include <QApplication>

int main(int argc, char** argv)
{
    CProgramStart start;
    start.pszDesktopEntry = "bookmanager";
    start.fnRun = [](CQtPrompter& prompter, const auto&) {
        std::vector<std::string> args;
        for (const QString& arg : QApplication::arguments().mid(1))
            args.push_back(arg.toStdString());
        CBookpickerDialogs dialogs;
        CQtEditorHost host(prompter, dialogs);
        return RunBookManager(args, prompter, dialogs, host);
    };
    return RunWindowedProgram(argc, argv, start);
}
