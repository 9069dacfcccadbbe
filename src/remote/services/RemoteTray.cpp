/*
 * Keeps a tray service registered and turns its restart and exit clicks into the caller's actions.
 * The listeners capture this object, so they hang on a context object that the destructor drops
 * before it disposes the service and unregisters it.
 */
#include "RemoteTray.h"

#include "receiver/events/SystemTrayServiceEvent.h"
#include "receiver/interfaces/ISystemTrayService.h"
#include "shared/utils/ServiceLocator.h"

RemoteTray::RemoteTray(std::unique_ptr<ISystemTrayService> service, Actions actions)
    : _service(std::move(service)), _actions(std::move(actions)),
      _listening(std::make_unique<QObject>())
{
    if (!_service)
        return;
    ServiceLocator::addService<ISystemTrayService>(_service.get());
    _service->addEventListener(SystemTrayServiceEvent::CLICKED_RESTART, _listening.get(),
                               [this](const Event&) {
                                   // An action may be left empty; calling an empty std::function
                                   // would throw.
                                   if (_actions.restart)
                                       _actions.restart();
                               });
    _service->addEventListener(SystemTrayServiceEvent::CLICKED_EXIT, _listening.get(),
                               [this](const Event&) {
                                   if (_actions.exitSequence)
                                       _actions.exitSequence();
                               });
}

RemoteTray::~RemoteTray()
{
    _listening.reset();
    if (!_service)
        return;
    _service->dispose();
    // The locator was given a plain pointer, so its entry goes before the member frees the
    // service.
    ServiceLocator::removeService<ISystemTrayService>();
}

void RemoteTray::dispose()
{
    if (_service)
        _service->dispose();
}
