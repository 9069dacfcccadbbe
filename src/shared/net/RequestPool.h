#pragma once

#include "APIClientRequest.h"

#include <QList>

#include <memory>
#include <vector>

// The request objects of one web API client. Free objects are reused last in, first out;
// the pool grows to the most requests ever under way at once and never shrinks.
class RequestPool
{
public:
    RequestPool() = default;
    RequestPool(const RequestPool&) = delete;
    RequestPool& operator=(const RequestPool&) = delete;

    // The object freed last, else a new one; either way it joins the end of active.
    APIClientRequest* getLoader();
    // The object's request has ended: it leaves active and joins the end of inactive.
    void release(APIClientRequest* loader);

    // Objects whose request is under way, in the order they were handed out.
    const QList<APIClientRequest*>& active() const { return _active; }
    const QList<APIClientRequest*>& inactive() const { return _inactive; }
    int size() const { return static_cast<int>(_owned.size()); }

private:
    std::vector<std::unique_ptr<APIClientRequest>> _owned;
    QList<APIClientRequest*> _active;
    QList<APIClientRequest*> _inactive;
};
