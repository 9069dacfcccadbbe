/*
 * Defines the log category that the audio code writes its messages to.
 */
#include "AudioLog.h"

Q_LOGGING_CATEGORY(lcAudio, "tessavo.audio")
