#pragma once

#include "AmfDecodeError.h"
#include "AmfValue.h"

// One decoded value, or why there is none.
struct AmfReadResult
{
    AmfValue value;
    AmfDecodeError error;

    bool ok() const { return !error.isError(); }
};
