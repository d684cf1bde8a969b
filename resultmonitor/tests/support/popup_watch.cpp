// A watcher for the real result monitor: preloaded (LD_PRELOAD) into an unchanged resultmonitor, it
// notes when its pop-up "QELTA-RTNAPP_POPUP" comes with a message and when it goes, in milliseconds
// since the application started, a line each in the file QELTA_POPUP_WATCH names:
// "shown <ms> <the message's first line>" and "gone <ms>". It links Qt only.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace {

class CPopupWatch : public QObject {
public:
    explicit CPopupWatch(QObject* parent) : QObject(parent), m_Report(QString::fromLocal8Bit(qgetenv("QELTA_POPUP_WATCH")))
    {
        m_Clock.start();
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &CPopupWatch::Look);
        timer->start(5);
    }

private:
    void Look()
    {
        QString shown;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->objectName() == QLatin1String("QELTA-RTNAPP_POPUP") && window->isVisible())
                shown = window->accessibleDescription().section(QLatin1Char('\n'), 0, 0);
        if (shown == m_Shown)
            return;
        if (!m_Shown.isEmpty())
            Write(QStringLiteral("gone %1").arg(m_Clock.elapsed()));
        if (!shown.isEmpty())
            Write(QStringLiteral("shown %1 %2").arg(m_Clock.elapsed()).arg(shown));
        m_Shown = shown;
    }
    void Write(const QString& line)
    {
        QFile file(m_Report);
        if (file.open(QIODevice::Append | QIODevice::Text))
            file.write((line + QLatin1Char('\n')).toUtf8());
    }

    QString m_Report;
    QElapsedTimer m_Clock;
    QString m_Shown;
};

void StartWatch()
{
    if (!qgetenv("QELTA_POPUP_WATCH").isEmpty() && qobject_cast<QApplication*>(QCoreApplication::instance()))
        new CPopupWatch(QCoreApplication::instance()); // goes with the application
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(StartWatch)
