#include "uiwidgets/help.h"

#include "common/prompter.h"
#include "common/registry_helper.h"
#include "common/resource_locale.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/state.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <chrono>
#include <optional>

namespace {

// How long an opener has to tell whether it could open a file, and how often it is looked at
// meanwhile. Failing openers end at once; one that goes on running is showing the file (some run
// the viewer itself until it is closed).
constexpr std::chrono::milliseconds kOpenerVerdictTime{3000}, kOpenerLook{50};

// True while an opener's verdict is awaited: F1 held down meanwhile starts no second one. Touched
// on the application's thread only.
bool g_bOpenerDeciding = false;

QUrl FileUrlOf(const std::string& address)
{
    const size_t hash = address.rfind('#');
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(address.substr(0, hash)));
    if (hash != std::string::npos)
        url.setFragment(QString::fromStdString(address.substr(hash + 1)));
    return url;
}

// Catches F1 on its window and calls the window's help.
class CHelpKey : public QObject {
public:
    CHelpKey(QObject* parent, std::function<void()> show) : QObject(parent), m_Show(std::move(show)) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_F1)
            return QObject::eventFilter(watched, event);
        m_Show();
        return true;
    }

private:
    std::function<void()> m_Show;
};

} // namespace

std::string ProgramHelpFolder()
{
    const std::string install =
        CRegistryHelper(HKEY_LOCAL_MACHINE, kProductKeyPrefix).ReadString(kProductSubkey, "TQL Directory", "");
    return install.empty() ? platform::dataFolder() : platform::nativePath(install);
}

std::string HelpAddress(const std::string& folder, const std::string& file, uint32_t context)
{
    if (folder.empty())
        return {};
    const std::string path = platform::joinPath(folder, file);
    if (!platform::pathExists(path))
        return {};
    return path + "#" + std::to_string(context);
}

void OpenWithDesktop(const std::string& address, HelpFailure failed)
{
    // Qt starts the desktop's opener without waiting for it, so an opener that finds no program for
    // the file would count as success: it is run here and its exit status heard.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (!opener.isEmpty())
        OpenWithProgram(opener.toStdString(), address, std::move(failed));
    else if (!QDesktopServices::openUrl(FileUrlOf(address)))
        failed();
}

void OpenWithProgram(const std::string& program, const std::string& address, HelpFailure failed)
{
    if (g_bOpenerDeciding)
        return;
    const auto child = platform::startProgram(program, {FileUrlOf(address).toEncoded().toStdString()});
    if (!child) {
        failed();
        return;
    }
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) { // no event loop to hear the verdict in
        platform::reapInBackground(*child);
        return;
    }
    g_bOpenerDeciding = true;
    auto* look = new QTimer(application);
    const auto begun = std::chrono::steady_clock::now();
    QObject::connect(look, &QTimer::timeout, look, [look, started = *child, begun, failed = std::move(failed)] {
        const std::optional<int> status = platform::reapIfEnded(started);
        if (!status) {
            // Still running past the verdict: the user's help window, reaped whenever it is closed.
            if (std::chrono::steady_clock::now() - begun < kOpenerVerdictTime || !platform::reapInBackground(started))
                return;
        }
        look->stop();
        look->deleteLater();
        g_bOpenerDeciding = false;
        if (status && *status != 0)
            failed();
    });
    look->start(kOpenerLook);
}

bool OpenHelp(const std::string& folder, const std::string& file, uint32_t context, IPrompter& prompter,
              const HelpWarning& warning, const HelpOpener& opener)
{
    const std::string address = HelpAddress(folder, file, context);
    const std::string path = folder.empty() ? file : platform::joinPath(folder, file);
    const auto text = [&path](unsigned id) {
        std::string text = LoadResourceString(id);
        if (const size_t at = text.find("%s"); at != std::string::npos)
            text.replace(at, 2, path);
        return text;
    };
    if (address.empty()) {
        prompter.MessageBox(warning.strMissing.empty() ? text(IDS_SHARED_HELP_MISSING) : warning.strMissing,
                            warning.strCaption, MB_ICONWARNING);
        return false;
    }
    const auto notOpened = [&prompter, message = text(IDS_SHARED_HELP_NOT_OPENED), caption = warning.strCaption] {
        prompter.MessageBox(message, caption, MB_ICONWARNING);
    };
    if (!opener) {
        OpenWithDesktop(address, notOpened);
        return true;
    }
    if (!opener(address)) {
        notOpened();
        return false;
    }
    return true;
}

void InstallHelpKey(QWidget* window, std::function<void()> show)
{
    window->installEventFilter(new CHelpKey(window, std::move(show)));
}
