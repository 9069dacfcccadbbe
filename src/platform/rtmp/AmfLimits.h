#pragma once

#include <QtGlobal>

// Bounds on what a decoder accepts from a peer. Values reached through references count as
// often as they are reached, so whatever walks a decoded value (conversion, re-encoding) stays
// within the same bounds.
struct AmfLimits
{
    int maxDepth = 64;                            // nested arrays, objects, vectors, dictionaries
    qsizetype maxValues = 100'000;                // values per message
    qsizetype maxBytes = 64 * 1024 * 1024;        // text and binary payload per message
    qsizetype maxStringBytes = 16 * 1024 * 1024;  // one string, XML text or byte array
    qsizetype maxMessageBytes = 16 * 1024 * 1024; // input given to one reader (RTMP's U24 bound)
};
