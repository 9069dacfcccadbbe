#pragma once

#include "platform/rtmp/AmfValue.h"

// A property value or message argument as the shared-object registry keeps it: as it came off
// the wire, so each party gets it back in its own encoding unchanged.
using SharedValue = AmfValue;

// None (null or undefined on the wire) deletes a property.
inline bool isNoneValue(const SharedValue& value)
{
    return value.isUndefined() || value.isNull();
}

// Numbers compare by value whatever their encoding (AMF3 int 1 and double 1.0 are one value),
// at any depth: [1, 2] in AMF3 and [1.0, 2.0] in AMF0 are one value. Named members compare by
// name, whatever their order.
bool isSameValue(const SharedValue& a, const SharedValue& b);
