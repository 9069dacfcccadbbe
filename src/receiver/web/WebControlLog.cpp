/*
 * Defines the logging category under which the web control code writes.
 */
#include "WebControlLog.h"

Q_LOGGING_CATEGORY(lcWebControl, "tessavo.web")
