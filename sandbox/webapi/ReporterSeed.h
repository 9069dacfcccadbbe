#pragma once

#include <QString>

// A web API seed with at least `count` reporter accounts: the given seed's, then made-up ones
// of the same organisation; with everyStreams, every reporter may stream (the seed has one that
// may not, whom a receiver never admits). Written into folder; returns the file's path, or the
// given seed's when it serves as it is (empty when it cannot be read or the copy cannot be
// written).
QString seedWithReporters(const QString& seedFile, const QString& folder, int count,
                          bool everyStreams = false);
