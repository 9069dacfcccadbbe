#pragma once

#include "IRtmpTransport.h"

#include <functional>
#include <memory>

// Makes the byte pipe of a client link: the HTTP tunnel when tunnel is true, else a direct
// one. The default makes TCP and RTMPT; a harness hands in a pipe it feeds itself.
using RtmpTransportFactory = std::function<std::unique_ptr<IRtmpTransport>(bool tunnel)>;
