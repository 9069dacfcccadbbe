#pragma once

#include <QString>

// The path of one of this build's programs (apps/<name>/<name>), found from the running
// test's folder upwards; empty when it was not built.
QString builtProgram(const QString& name);
