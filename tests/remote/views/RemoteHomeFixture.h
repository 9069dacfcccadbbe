#pragma once

// The remote home screen's view model on a real remote connection over the in-memory media
// server; the test writes what the running receiver would.
#include "tests/remote/RemoteConnectionHarness.h"
#include "tests/support/FakeFrameClock.h"

#include "receiver/controls/ConnectionRowModel.h"
#include "remote/views/RemoteHomeViewModel.h"
#include "shared/events/LoginEvent.h"

#include <vector>

class RemoteHomeFixture
{
    using H = RemoteConnectionHarness;

public:
    RemoteHomeFixture() = default;
    ~RemoteHomeFixture()
    {
        QObject::disconnect(_makingRows);
        rows.clear();
    }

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
        // One row model per list row, as the list view makes them.
        const auto makeRows = [this] {
            ConnectionListModel* list = model->connections();
            while (rows.size() < static_cast<size_t>(list->rowCount())) {
                auto row = std::make_unique<ConnectionRowModel>();
                row->setCustomDelayLabelDefaultStyleName(u"labelDark"_qs);
                row->setCustomGreenDelayLabelStyleName(u"labelGreen"_qs);
                row->setCustomOrangeDelayLabelStyleName(u"labelOrange"_qs);
                row->setCustomRedDelayLabelStyleName(u"labelRed"_qs);
                row->setList(list);
                row->setIndex(static_cast<int>(rows.size()));
                rows.push_back(std::move(row));
            }
        };
        _makingRows =
            QObject::connect(model->connections(), &ConnectionListModel::rowsRebuilt, makeRows);
        makeRows();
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

    ConnectionRowModel* row(int index) const { return rows.at(static_cast<size_t>(index)).get(); }
    int rowCount() const { return model->connections()->rowCount(); }
    int selectedRow() const { return model->connections()->selectedIndex(); }

    // The users the running receiver lists when the remote joins, in its slot order.
    QString listedAtJoin;
    RemoteConnectionHarness h;
    FakeFrameClock frames;
    std::unique_ptr<RemoteHomeViewModel> model;
    std::vector<std::unique_ptr<ConnectionRowModel>> rows;
    QStringList chosen;
    QStringList cues;

private:
    QMetaObject::Connection _makingRows;
};
