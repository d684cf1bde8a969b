/*
 * Runs the editor's start-up in a fixed order: the language is loaded first, and the current
 * locale is reset on every later return. The steps then refuse while a phone book dialogs window
 * exists, hand over to an editor that is already running, and get the book from the first argument
 * or from the book chooser. The frame comes next, then the editor's endpoint, which is claimed
 * only after the frame exists. Run then drives the editor until it closes. Both lock checks are
 * repeated after the frame is made, because another program can start while the book is being
 * chosen.
 */
#include "phonebook/editor/startup.h"

#include "common/prompter.h"
#include "common/resource_locale.h"
#include "phonebook/dialogs/phone_book_lock.h"
#include "phonebook/editor/bookmanager_doc.h"
#include "phonebook/editor/book_dialogs.h"
#include "phonebook/editor/record_list_logic.h"
#include "platform/endpoint.h"
#include "platform/files.h"
#include "platform/text.h"

namespace {

// The lock message: a phone book dialog of another program holds the book.
int Locked(IPrompter& prompter)
{
    // Returns the refusal code so callers can pass it straight on as the exit code.
    prompter.MessageBox(LoadResourceString(IDS_BOOK_LOCKED), LoadResourceString(IDS_EDITOR_TITLE), MB_ICONWARNING);
    return kExitRefused;
}

} // namespace

bool BringEditorToFront()
{
    const platform::EndpointHandle editor = platform::findEndpointByClass(kPhoneBookEditorClass);
    // False both when no editor endpoint exists and when the post fails; the message is registered
    // by name so both processes get the same id.
    return editor != 0 && platform::postMessage(editor, platform::registerMessage(kEditorFrontMessage), 0, 0);
}

int RunBookManager(const std::vector<std::string>& args, IPrompter& prompter, IBookDialogs& dialogs,
                   IEditorHost& host)
{
    CSDLocale locale("", kEditorModuleCode);
    // A language that cannot be loaded ends the start-up with no message at all.
    if (!locale.StartWithLocale(CSDLocale::PickStartLocale()))
        return kExitRefused;
    // The guard is made right after the locale is set, so it resets the locale on every return
    // below, including after host.Run.
    struct ResetLocale {
        ~ResetLocale() { SetCurrentResourceLocale(nullptr); }
    } reset;

    if (platform::findEndpointByClass(kPhoneBookDialogsClass) != 0)
        return Locked(prompter);
    if (BringEditorToFront())
        return kExitOk;

    std::string path;
    if (!args.empty()) {
        path = args.front();
        // Only the first argument is used; an empty reason means the file can be read, otherwise
        // the reason goes into the warning.
        if (const std::string reason = UnreadableReason(path); !reason.empty()) {
            prompter.MessageBox(Formatted(IDS_BOOK_NOT_OPENED, {platform::quotedName(path), reason}),
                                LoadResourceString(IDS_EDITOR_TITLE), MB_ICONWARNING);
            return kExitRefused;
        }
    } else {
        std::string name;
        // Any answer other than 1 from the chooser ends the start-up as refused.
        if (dialogs.SelectPhoneBook(nullptr, path, name, 1, 1) != 1)
            return kExitRefused;
    }

    host.CreateFrame(path);
    // Taken only now that the frame exists: the book choice above would otherwise have found the
    // editor itself busy. Whoever came in between wins.
    bool busy = false;
    const auto endpoint = platform::Endpoint::createUnlessBusy(kPhoneBookEditorClass, kEditorEndpointTitle,
                                                               {kPhoneBookDialogsClass, kPhoneBookEditorClass}, &busy);
    // With no endpoint, a dialogs window means the book is locked; otherwise the editor that got
    // in first is brought forward, and the exit is ok only when busy reports it.
    if (!endpoint) {
        if (platform::findEndpointByClass(kPhoneBookDialogsClass) != 0)
            return Locked(prompter);
        BringEditorToFront();
        return busy ? kExitOk : kExitRefused;
    }
    // The endpoint lives until Run returns, and Run's value becomes the exit code.
    return host.Run(*endpoint);
}
