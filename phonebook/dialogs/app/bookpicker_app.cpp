/*
 * Starts the library's language once per process, gives its texts, and adapts a prompter into the
 * dialogs' notifier. StartBookpicker must run before the first lookup; BookpickerString calls it
 * itself. The locale it loads lives in one function-local holder that every later lookup reads. A
 * text missing from the locale comes from LoadResourceString. Help on F1 opens the library's help
 * file from the data folder.
 */
#include "phonebook/dialogs/app/bookpicker_app.h"

#include "common/resource_locale.h"
#include "platform/files.h"
#include "platform/library.h"
#include "platform/state.h"
#include "uiwidgets/help.h"

#include <QApplication>
#include <QWidget>
#include <QThread>

#include <memory>
#include <mutex>

namespace {

// Null until StartBookpicker's single run stores a locale, even one that loaded no language.
std::unique_ptr<CSDLocale>& Locale()
{
    static std::unique_ptr<CSDLocale> locale;
    return locale;
}

} // namespace

bool StartBookpicker()
{
    static std::once_flag once;
    static bool started = false;
    // call_once makes any number of callers, on any threads, share one start.
    std::call_once(once, [] {
        // The library's own texts are looked up through its own loader, so a program that has a
        // language of its own keeps it.
        auto locale = std::make_unique<CSDLocale>(platform::modulePathOf(reinterpret_cast<const void*>(&StartBookpicker)),
                                                  kBookpickerModuleCode);
        const uint32_t id = CSDLocale::PickStartLocale();
        // A picked id whose low 16 bits are zero loads nothing, and started stays false.
        if (id & 0xFFFF) {
            // Fallbacks: the id itself, then its low ten bits with 0x400 set, then 1033. For
            // example, 0x0C0C gives 0x40C.
            if (!locale->LoadLocale(static_cast<uint16_t>(id)))
                if (!locale->LoadLocale(static_cast<uint16_t>((id & 0x3FF) | 0x400)))
                    locale->LoadLocale(1033);
            // Set whenever the id was non-zero, whichever load succeeded.
            started = true;
        }
        Locale() = std::move(locale);
    });
    return started;
}

// After the first call, StartBookpicker only checks its once-flag.
std::string BookpickerString(int id)
{
    StartBookpicker();
    if (const auto& locale = Locale())
        if (const std::string_view* text = locale->FindString(static_cast<uint32_t>(id)))
            return std::string(*text);
    return LoadResourceString(static_cast<uint32_t>(id));
}

// qobject_cast fails for a plain QCoreApplication, so a console application counts as no widget
// thread.
bool OnApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<const QApplication*>(app) && QThread::currentThread() == app->thread();
}

void CPrompterNotifier::Notify(void* /*owner*/, int textId, const std::string& caption, unsigned icon)
{
    m_prompter.MessageBox(BookpickerString(textId), caption, icon);
}

// The reason goes on its own line under the message text.
void CPrompterNotifier::NotifyWithReason(void* /*owner*/, int textId, const std::string& reason,
                                         const std::string& caption, unsigned icon)
{
    m_prompter.MessageBox(BookpickerString(textId) + "\n" + reason, caption, icon);
}

bool CPrompterNotifier::AskYesNo(void* /*owner*/, int textId, const std::string& caption)
{
    // Any answer other than IDYES counts as No.
    return m_prompter.MessageBox(BookpickerString(textId), caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

IPrompter& BookpickerPrompter()
{
    static CQtPrompter prompter;
    return prompter;
}

std::string BookpickerHelpFolder() { return platform::dataFolder(); }

// The dialog's title is read when F1 is pressed, so a title changed later is the one that shows.
void InstallHelp(QWidget* dialog, int context)
{
    InstallHelpKey(dialog, [dialog, context] {
        OpenHelp(BookpickerHelpFolder(), kBookpickerHelpFile, static_cast<uint32_t>(context), BookpickerPrompter(),
                 {{}, dialog->windowTitle().toStdString()});
    });
}
