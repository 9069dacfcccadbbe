/*
 * Hands out request objects and takes them back; _owned keeps them alive while raw pointers move
 * between the two lists.
 */
#include "RequestPool.h"

APIClientRequest* RequestPool::getLoader()
{
    APIClientRequest* loader = nullptr;
    if (!_inactive.isEmpty()) {
        loader = _inactive.takeLast();
    } else {
        _owned.push_back(std::make_unique<APIClientRequest>());
        loader = _owned.back().get();
    }
    _active.append(loader);
    return loader;
}

void RequestPool::release(APIClientRequest* loader)
{
    // Releasing twice adds no duplicate to the inactive list.
    if (_active.removeOne(loader))
        _inactive.append(loader);
}
