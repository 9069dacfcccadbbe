#pragma once

#include <QString>

// Who a simulated reporter is: its account of the web API seed and its tone.
struct ReporterProfile
{
    int number = 0; // 1-based, as the console names it
    QString userId; // the Id on the shared channels and in stream names
    QString name;
    QString clientId; // the Id of the owning organisation
    double pitchHz = 440;
};
