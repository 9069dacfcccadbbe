#include "RemoteControlLog.h"

Q_LOGGING_CATEGORY(lcSocket, "tessavo.socket")
