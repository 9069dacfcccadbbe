#pragma once

// The remote home screen's view model on a real remote connection over the in-memory media
// server; the test writes what the running receiver would.
#include "tests/remote/RemoteConnectionHarness.h"
#include "tests/support/FakeFrameClock.h"

#include "remote/views/RemoteConnectionRow.h"
#include "remote/views/RemoteHomeViewModel.h"
#include "shared/events/LoginEvent.h"

class RemoteHomeFixture
{
    using H = RemoteConnectionHarness;

public:
    RemoteHomeFixture() = default;

    bool start(RemoteHomeViewModel::Actions actions = {})
    {
        if (!h.startServices())
            return false;
        h.createRemote();
        if (!actions.showApplicationVersion)
            actions.showApplicationVersion = [this] { chosen << "version"; };
        if (!actions.checkForUpdates)
            actions.checkForUpdates = [this] { chosen << "updates"; };
        model = std::make_unique<RemoteHomeViewModel>(
            ScreenContext{h.clock, frames, h.alerts, h.web, nullptr}, *h.remote, actions);
        model->addEventListener(LoginEvent::DO_LOGOUT, [this](const Event& event) {
            chosen << (event.bubbles() ? "logout" : "logout, not bubbling");
        });
        model->addEventListener(RemoteHomeViewModel::CLOSE, [this](const Event& event) {
            chosen << (event.bubbles() ? "quit" : "quit, not bubbling");
        });
        if (!listedAtJoin.isEmpty())
            h.server.setProperty(CP::channelControlName(H::CLIENT), CP::PROPERTY_CONNECTED_USERS,
                                 listedAtJoin);
        h.connectRemote();
        return true;
    }

    // The receiver admits users one by one, as its "ALLOWED" commands tell the remote, and
    // switches each one's cue on.
    bool receiverAllows(const QStringList& ids)
    {
        for (const QString& id : ids) {
            cues << H::cue(id);
            h.fieldActive(CP::PROPERTY_ACTIVE_OUTGOING, cues.join(u','));
            h.field(CP::PROPERTY_CHANNEL_CONTROL, CP::command(CP::COMMAND_ALLOWED, id));
            if (!h.waitForRemote(ConnectionEvent::NEW_CONNECTION + u' ' + id))
                return false;
        }
        return true;
    }

    RemoteConnectionRow* row(int index) const
    {
        return qobject_cast<RemoteConnectionRow*>(model->rows().value(index));
    }

    // The users the running receiver lists when the remote joins, in its slot order.
    QString listedAtJoin;
    RemoteConnectionHarness h;
    FakeFrameClock frames;
    std::unique_ptr<RemoteHomeViewModel> model;
    QStringList chosen;
    QStringList cues;
};
