#pragma once

#include <QStringList>

// Ready-made button lists for alerts.
class ListCollectionHelper
{
public:
    ListCollectionHelper() = delete;

    // One button, "Ok", with no action of its own: the alert simply closes. A fresh list
    // at every call.
    static QStringList okButton();
};
