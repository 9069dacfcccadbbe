#pragma once

#include <QVariant>

// A property value or message argument as the shared-object registry keeps it.
using SharedValue = QVariant;

// None (null or undefined on the wire) deletes a property.
inline bool isNoneValue(const SharedValue& value)
{
    return !value.isValid() || value.isNull();
}

// Numbers compare by value whatever their encoding (1 and 1.0 are the same value).
inline bool isSameValue(const SharedValue& a, const SharedValue& b)
{
    return a == b;
}
