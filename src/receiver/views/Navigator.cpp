/*
 * Keeps a table of screens by id and swaps the one showing. A swap builds the new view model and
 * QML item completely before the old screen is touched, so a failure leaves the old one in place.
 * The item owns its view model, and the raw screen pointer is used only while the guarded item
 * pointer is set.
 */
#include "Navigator.h"

#include "IScreen.h"

#include "shared/events/LoginEvent.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>

using namespace Qt::Literals::StringLiterals;

Q_LOGGING_CATEGORY(lcNavigator, "tessavo.window")

Navigator::Navigator(QQmlEngine& engine, const ScreenContext& context, QObject* parent)
    : QObject(parent), _engine(engine), _context(context)
{
}

Navigator::~Navigator()
{
    clear();
}

void Navigator::setScreen(const QString& id, Screen screen)
{
    _screens.insert(id, std::move(screen));
}

QObject* Navigator::activeViewModel() const
{
    return _item ? dynamic_cast<QObject*>(_screen) : nullptr;
}

bool Navigator::show(const QString& id)
{
    const auto found = _screens.constFind(id);
    if (found == _screens.cend()) {
        qCWarning(lcNavigator).noquote() << "No screen" << id;
        return false;
    }
    // Made without a parent: until the item adopts it below, each failure path has to delete it.
    IScreen* screen = found->factory(_context, nullptr);
    auto* viewModel = dynamic_cast<QObject*>(screen);
    if (!viewModel) {
        qCWarning(lcNavigator).noquote() << "Screen" << id << "has nothing to show";
        delete screen;
        return false;
    }
    QQmlComponent component(&_engine, found->qml, QQmlComponent::PreferSynchronous);
    // Qt 6.4 crashes making an object of a component that failed to load.
    if (!component.isReady()) {
        qCWarning(lcNavigator).noquote() << "Screen" << id << "failed:" << component.errorString();
        delete viewModel;
        return false;
    }
    QObject* made = component.createWithInitialProperties(
        {{u"viewModel"_s, QVariant::fromValue(viewModel)}}, _engine.rootContext());
    auto* item = qobject_cast<QQuickItem*>(made);
    if (!item) {
        qCWarning(lcNavigator).noquote() << "Screen" << id << "failed:" << component.errorString();
        delete made;
        delete viewModel;
        return false;
    }
    // The view model goes with its screen.
    viewModel->setParent(item);
    // Keeps the QML engine's garbage collector from deleting objects that are released here.
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(viewModel, QQmlEngine::CppOwnership);
    passOnIntents(*screen);

    // Keeps hold of the old item, since _item is overwritten below; the old view model is retired
    // while _screen still points to it.
    QPointer<QQuickItem> old = _item;
    if (old)
        retire(*_screen);
    _item = item;
    _screen = screen;
    _activeId = id;
    emit screenShown(id);
    // The old screen may be the one whose event brought us here: it goes once that is over.
    if (old) {
        // Hidden and detached now, because deleteLater() acts only when control returns to the
        // event loop.
        old->setVisible(false);
        old->setParentItem(nullptr);
        old->deleteLater();
    }
    return true;
}

void Navigator::clear()
{
    if (!_item)
        return;
    // Retired before the delete, which destroys the view model along with its item and resets the
    // QPointer.
    retire(*_screen);
    delete _item.data();
    _screen = nullptr;
    _activeId.clear();
}

void Navigator::windowClosing()
{
    if (_item)
        _screen->windowClosing();
}

void Navigator::passOnIntents(IScreen& screen)
{
    // Raised again from the navigator, so listeners need not register anew with each screen.
    screen.addEventListener(LoginEvent::DO_LOGOUT, this,
                            [this](const Event& event) { dispatchEvent(event); });
    screen.addEventListener(CLOSE, this, [this](const Event& event) { dispatchEvent(event); });
}

void Navigator::retire(IScreen& screen)
{
    // A screen on its way out asks nothing more of the shell.
    screen.removeEventListenersOf(this);
    screen.dispose();
}
