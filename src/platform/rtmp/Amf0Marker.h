/*
 * Gives the one-byte type codes that Amf0Reader switches on and Amf0Writer emits. The numbers are
 * the wire format, so they must stay as they are.
 */
#pragma once

#include <QtGlobal>

// AMF0 type markers.
enum class Amf0Marker : quint8
{
    Number = 0x00,
    Boolean = 0x01,
    String = 0x02,
    Object = 0x03,
    MovieClip = 0x04, // reserved
    Null = 0x05,
    Undefined = 0x06,
    Reference = 0x07,
    EcmaArray = 0x08,
    ObjectEnd = 0x09,
    StrictArray = 0x0A,
    Date = 0x0B,
    LongString = 0x0C,
    Unsupported = 0x0D,
    RecordSet = 0x0E, // reserved
    XmlDocument = 0x0F,
    TypedObject = 0x10,
    SwitchToAmf3 = 0x11
};
