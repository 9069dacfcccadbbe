#pragma once

#include "Main.h"

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>

#include <memory>

class EncryptedLocalStore;
class FatalMessageWindow;
class QQuickView;
class TessavoMobileTheme;

// The start-up of the window: the saved-accounts store, the scene graph (the default backend,
// the software one when that fails), the theme, then Main. Failures of the renderer are
// told by a painted fatal message; a theme that cannot load ends start-up with an error.
class Bootstrap : public QObject
{
    Q_OBJECT

public:
    static constexpr QSize MINIMUM_WINDOW_SIZE{360, 480};
    static inline const QString SAVED_ACCOUNTS_STORE = QStringLiteral("rodevazuver");

    // The folder that holds the theme's atlases for a program in programFolder.
    static QString themeFolderOf(const QString& programFolder);

    enum class Failure
    {
        None,
        // Tests: the default backend fails, the software one is used.
        DefaultBackend,
        // Tests: both backends fail (fatal message 1).
        SoftwareBackend,
        // Tests: rendering does not start (fatal message 2).
        Start
    };

    struct Options
    {
        QString profileFolder;
        EncryptedLocalStore& secureStore;
        Failure forcedFailure = Failure::None;
        // Where the theme's atlas files are; empty: the program's folder.
        QString themeFolder;
    };

    Bootstrap(Options options, Main::Parts parts, QObject* parent = nullptr);
    ~Bootstrap() override;

    // Runs the start-up up to the shown window; Main starts its services at the first frame
    // (firstFrame()). False when it ended: with a fatal message on the screen (fatalWindow())
    // or with an error already printed; exitCode() says how.
    bool start();
    int exitCode() const { return _exitCode; }

    // "default" or "software": the scene graph backend in use.
    QString backend() const { return _backend; }
    Main* main() const { return _main.get(); }
    QQuickView* window() const { return _window.get(); }
    FatalMessageWindow* fatalWindow() const { return _fatal.get(); }

    // Parses "default", "software" or "start"; None for anything else.
    static Failure failureFromName(const QString& name);

signals:
    // The first frame of the window has been drawn and Main has started its services.
    void firstFrame();
    // A fatal message shows; start-up has ended.
    void fatal(const QString& text);

private:
    bool chooseBackend();
    // Whether OpenGL starts here; renderer takes the name of what draws it.
    static bool defaultBackendWorks(QByteArray* renderer);
    // The theme, complete before Main exists; false with the file that failed.
    bool loadTheme(QString* error);
    void showFatal(const QString& text);

    Options _options;
    Main::Parts _parts;
    QString _backend;
    // The OpenGL renderer draws on the processor (asked for by name).
    bool _processorDraws = false;
    // Outlives the window, whose engine draws its textures.
    std::unique_ptr<TessavoMobileTheme> _theme;
    std::unique_ptr<QQuickView> _window;
    std::unique_ptr<Main> _main;
    std::unique_ptr<FatalMessageWindow> _fatal;
    int _exitCode = 0;
    bool _framed = false;
};
