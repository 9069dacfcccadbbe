#include "Bootstrap.h"

#include "FatalMessageWindow.h"
#include "SoftwareRasteriser.h"

#include "receiver/theme/AtlasImageProvider.h"
#include "receiver/theme/TessavoMobileTheme.h"
#include "shared/SavedAccounts.h"
#include "shared/theme/ThemeStyles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQmlEngine>
#include <QQuickView>
#include <QSGRendererInterface>

#include <cstdio>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcStartup, "tessavo.startup")

namespace {
// One of the atlases: where it is, the others are.
const QString THEME_PROBE_FILE = u"KitAtlas0.xml"_s;
} // namespace

Bootstrap::Bootstrap(Options options, Main::Parts parts, QObject* parent)
    : QObject(parent), _options(std::move(options)), _parts(std::move(parts))
{
}

Bootstrap::~Bootstrap()
{
    // Main is made with a reference to the window and goes first; the window's engine holds an
    // image provider made from the theme, so it goes before the theme.
    _main.reset();
    _window.reset();
    // ThemeStyles was given a bare pointer, which must be taken back before _theme is freed.
    // Without a loaded theme nothing was installed.
    if (_theme)
        ThemeStyles::instance()->install(nullptr);
}

Bootstrap::Failure Bootstrap::failureFromName(const QString& name)
{
    if (name == u"default"_s)
        return Failure::DefaultBackend;
    if (name == u"software"_s)
        return Failure::SoftwareBackend;
    if (name == u"start"_s)
        return Failure::Start;
    return Failure::None;
}

bool Bootstrap::start()
{
    // The saved accounts' store, before anything reads accounts.
    SavedAccounts::init(SAVED_ACCOUNTS_STORE, _options.profileFolder, _options.secureStore);

    // The renderer, then the window that reports its failures.
    if (!chooseBackend()) {
        showFatal(FatalMessageWindow::SOFTWARE_RENDERER_FAILED);
        return false;
    }
    _window = std::make_unique<QQuickView>();
    _window->setTitle(_parts.remoteMode ? u"Tessavo Remote"_s : u"Tessavo Receiver"_s);
    // Multisampling multiplies the work of every pixel: not where the processor draws them.
    if (_backend == u"default"_s && !_processorDraws) {
        QSurfaceFormat format = _window->format();
        format.setSamples(4);
        _window->setFormat(format);
    }
    _window->engine()->addImportPath(u"qrc:/"_s);
    connect(_window.get(), &QQuickWindow::sceneGraphError, this,
            [this](QQuickWindow::SceneGraphError, const QString& message) {
                qCWarning(lcStartup).noquote() << "The scene graph failed:" << message;
                if (_framed)
                    return;
                showFatal(_backend == u"software"_s ? FatalMessageWindow::SOFTWARE_RENDERER_FAILED
                                                    : FatalMessageWindow::RENDERER_START_FAILED);
            });
    connect(_window.get(), &QQuickWindow::frameSwapped, this, [this] {
        if (_framed)
            return;
        _framed = true;
        // The window draws: only now may the run sign in, connect and admit reporters.
        if (_main)
            _main->start();
        emit firstFrame();
    });

    // The theme, then the root.
    QString themeError;
    if (!loadTheme(&themeError)) {
        std::fprintf(stderr, "tessavo-receiver: the theme cannot load: %s\n",
                     qPrintable(themeError));
        _exitCode = 3;
        return false;
    }
    _main = std::make_unique<Main>(*_window, _parts);
    QString error;
    if (!_main->load(&error)) {
        std::fprintf(stderr, "tessavo-receiver: the window cannot load: %s\n", qPrintable(error));
        _exitCode = 3;
        return false;
    }

    // Rendering starts.
    if (_options.forcedFailure == Failure::Start) {
        showFatal(FatalMessageWindow::RENDERER_START_FAILED);
        return false;
    }
    _window->resize(480, 720);
    // Everything still fits at this size: rows take two lines, the status line too.
    _window->setMinimumSize(MINIMUM_WINDOW_SIZE);
    _window->show();
    return true;
}

bool Bootstrap::chooseBackend()
{
    const Failure forced = _options.forcedFailure;
    if (forced == Failure::SoftwareBackend) {
        qCWarning(lcStartup) << "Neither scene graph backend can start (forced)";
        return false;
    }
    const QByteArray asked = qgetenv("QT_QUICK_BACKEND");
    const bool softwareAsked = asked == "software";
    // Told so, Mesa's OpenGL draws on the processor whatever the machine has: no need to
    // load its driver (tens of megabytes and a tenth of a second) only to learn that.
    const bool mesaInSoftware =
        asked.isEmpty() && SoftwareRasteriser::forcedBy(qgetenv("LIBGL_ALWAYS_SOFTWARE"));
    QByteArray renderer;
    const bool works = !softwareAsked && !mesaInSoftware && forced != Failure::DefaultBackend &&
                       defaultBackendWorks(&renderer);
    // Asked for a backend by name, the operator gets it, whatever draws it.
    if (works && (!asked.isEmpty() || !SoftwareRasteriser::named(renderer))) {
        _backend = u"default"_s;
        _processorDraws = SoftwareRasteriser::named(renderer);
    } else {
        if (works) {
            qCInfo(lcStartup).noquote()
                << u"OpenGL draws on the processor (%1): drawing in software"_s.arg(
                       QString::fromLatin1(renderer));
        } else if (mesaInSoftware && forced != Failure::DefaultBackend) {
            qCInfo(lcStartup) << "OpenGL is set to draw on the processor: drawing in software";
        } else if (!softwareAsked) {
            qCWarning(lcStartup) << "The default scene graph backend cannot start; drawing in "
                                    "software";
        }
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        _backend = u"software"_s;
    }
    qCDebug(lcStartup).noquote() << "Scene graph backend:" << _backend;
    return true;
}

bool Bootstrap::defaultBackendWorks(QByteArray* renderer)
{
    // The default backend draws with OpenGL here: it needs a context that can be made current.
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    // The name can be read only while the context is current, and is copied out. Without a name
    // the backend still counts as working and renderer stays empty.
    if (const GLubyte* name = context.functions()->glGetString(GL_RENDERER))
        *renderer = QByteArray(reinterpret_cast<const char*>(name));
    context.doneCurrent();
    return true;
}

QString Bootstrap::themeFolderOf(const QString& programFolder)
{
    // A build keeps the atlases beside the program; an installed program finds them in its
    // share folder.
    const QString installed = QDir(programFolder).filePath(u"../share/tessavo/theme"_s);
    // The program's own folder wins when both hold the file, and is also the answer when neither
    // does. From /usr/bin the installed folder is /usr/share/tessavo/theme.
    if (!QFileInfo::exists(QDir(programFolder).filePath(THEME_PROBE_FILE)) &&
        QFileInfo::exists(QDir(installed).filePath(THEME_PROBE_FILE)))
        return QDir::cleanPath(installed);
    return programFolder;
}

bool Bootstrap::loadTheme(QString* error)
{
    auto theme = std::make_unique<TessavoMobileTheme>();
    TessavoMobileTheme::Options options;
    options.folder = _options.themeFolder.isEmpty()
                         ? themeFolderOf(QCoreApplication::applicationDirPath())
                         : _options.themeFolder;
    options.contentScaleFactor = _window->devicePixelRatio();
    // Desktops only here: never a tablet.
    options.tablet = false;
    if (!theme->load(options, error))
        return false;
    // From here the theme must stay alive at its address, as the image provider and ThemeStyles
    // both refer to it. A failed load has returned above, leaving _theme null. The engine owns the
    // provider, so nothing here deletes it.
    _theme = std::move(theme);
    _window->engine()->addImageProvider(u"atlas"_s, new AtlasImageProvider(*_theme));
    ThemeStyles::instance()->install(_theme.get());
    return true;
}

void Bootstrap::showFatal(const QString& text)
{
    _exitCode = 1;
    // There is no window yet when no backend was found. Otherwise it is hidden, not deleted,
    // because this call can come from one of its own signals.
    if (_window)
        _window->hide();
    _fatal = std::make_unique<FatalMessageWindow>(text);
    _fatal->show();
    // simplified() joins the message's two padded lines into one for the console.
    std::fprintf(stderr, "tessavo-receiver: %s\n", qPrintable(text.simplified()));
    // Emitted last, so a receiver finds the exit code and the fatal window already set.
    emit fatal(text);
}
