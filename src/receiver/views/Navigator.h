#pragma once

#include "ScreenContext.h"

#include "shared/interfaces/EventDispatcher.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class IScreen;
class QQmlEngine;

// Shows one screen at a time, each made with its view model when it is shown and disposed of
// when another takes its place. The window's root shows currentScreen. The screens' bubbling
// intents ("doLogout", "close") are raised again here, for the shell.
class Navigator : public QObject, public EventDispatcher
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by Main")
    Q_PROPERTY(QQuickItem* currentScreen READ activeScreen NOTIFY screenShown)

public:
    static inline const QString CLOSE = QStringLiteral("close");

    // A screen's view model, made when its screen is shown: (context, parent). The view
    // model is a QObject that the screen's QML gets as its "viewModel".
    using ViewModelFactory = std::function<IScreen*(const ScreenContext&, QObject*)>;
    struct Screen
    {
        QUrl qml;
        ViewModelFactory factory;
    };

    // context and engine outlive the navigator.
    Navigator(QQmlEngine& engine, const ScreenContext& context, QObject* parent = nullptr);
    ~Navigator() override;

    void setScreen(const QString& id, Screen screen);
    bool hasScreen(const QString& id) const { return _screens.contains(id); }

    // Makes the screen and shows it in place of the one showing, which is disposed of. False,
    // and the old screen stays, when it cannot be made.
    bool show(const QString& id);
    // Disposes of the screen showing and takes it away at once.
    void clear();
    // The main window is closing: the screen showing keeps what it saves.
    void windowClosing();

    QString activeScreenId() const { return _activeId; }
    QObject* activeViewModel() const;
    QQuickItem* activeScreen() const { return _item.data(); }

signals:
    // A screen has been shown (its id); the old one is disposed of.
    void screenShown(const QString& id);

private:
    void passOnIntents(IScreen& screen);
    void retire(IScreen& screen);

    QQmlEngine& _engine;
    ScreenContext _context;
    QHash<QString, Screen> _screens;
    QPointer<QQuickItem> _item;
    IScreen* _screen = nullptr; // the view model of _item, which owns it
    QString _activeId;
};
