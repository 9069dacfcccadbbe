// Reads the bodies of a tunnel server's answers. The first byte chooses the answer to /open
// (even) or to /send and /idle (odd). A session id is always a plain token, a poll delay
// always within its bounds, and the bytes passed on are the body's after the hint.
#include "platform/rtmp/RtmptAnswer.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        const std::optional<QString> id = RtmptAnswer::sessionId(body);
        if (id && (id->isEmpty() || id->size() > RtmptAnswer::MAX_SESSION_ID ||
                   id->contains(QLatin1Char('/')) || id->contains(QLatin1Char(' '))))
            std::abort();
        return 0;
    }
    const auto answer = RtmptAnswer::exchange(body);
    if (answer.has_value() == body.isEmpty())
        std::abort();
    if (answer &&
        (answer->pollDelayMs < RtmptAnswer::POLL_STEP_MS ||
         answer->pollDelayMs > RtmptAnswer::MAX_POLL_DELAY_MS || answer->data != body.mid(1)))
        std::abort();
    return 0;
}
