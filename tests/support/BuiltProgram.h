#pragma once

#include <QString>

// The path of one of this build's programs (apps/<name>/<name>): the one the environment names
// (TESSAVO_RECEIVER_PROGRAM for tessavo-receiver, TESSAVO_SANDBOX_PROGRAM for tessavo-sandbox,
// ...), else the one found from the running test's folder upwards; empty when it was not built.
QString builtProgram(const QString& name);

// The folder of this build's programs (apps), as scripts/run takes it; empty when none was built.
QString builtProgramsFolder();
