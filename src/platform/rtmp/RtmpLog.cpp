/*
 * Defines the logging category that the RTMP code writes to.
 */
#include "RtmpLog.h"

Q_LOGGING_CATEGORY(lcRtmp, "tessavo.rtmp")
