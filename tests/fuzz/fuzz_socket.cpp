// The remote-control socket's outside bytes: a request as a client sends it, and the framed
// stream a client reads back, fed in pieces. The first byte chooses the piece size (0 = all).
#include "receiver/services/RemoteControlRequestParser.h"
#include "tests/support/socket/RemoteControlFrameReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = data[0];
    const QByteArray input =
        QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    const RemoteControlRequestParser::Result parsed = RemoteControlRequestParser::parse(input);
    // A failed parse carries a description and no value.
    if (!parsed.error.isEmpty() && !parsed.value.isNull())
        abort();

    RemoteControlFrameReader reader(4096);
    qsizetype fed = 0;
    qsizetype taken = 0;
    while (fed < input.size()) {
        const qsizetype take = piece == 0 ? input.size() - fed : qMin(piece, input.size() - fed);
        reader.feed(QByteArrayView(input.constData() + fed, take));
        fed += take;
        QByteArray text;
        RemoteControlFrameReader::Status status;
        while ((status = reader.next(&text)) == RemoteControlFrameReader::Status::Ok) {
            if (text.size() > 4096)
                abort();
            taken += 2 + text.size();
        }
        if (status == RemoteControlFrameReader::Status::Bad)
            break;
    }
    if (taken > fed)
        abort();
    return 0;
}
