/*
 * Defines the special members here, where the held platform types are complete.
 */
#include "ConnectionBase.h"

#include "platform/rtmp/INetConnection.h"
#include "platform/rtmp/INetStream.h"
#include "platform/rtmp/IRemoteSharedObject.h"

ConnectionBase::ConnectionBase() = default;

ConnectionBase::~ConnectionBase() = default;

void ConnectionBase::dispose() {}
