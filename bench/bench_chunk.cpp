// Chunk stream parse throughput: a live audio stream as a server sends it, read back by the
// chunk reader whole or in socket-sized pieces; the writer's speed on the same stream beside it.
#include "platform/rtmp/ChunkReader.h"
#include "platform/rtmp/ChunkWriter.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int MESSAGES = 2000;

RtmpMessage audioMessage(int index, int bodySize)
{
    QByteArray body(bodySize, char(index));
    body[0] = char(0xAF); // AAC, 44 kHz, stereo
    return {RtmpMessage::Audio, 1, quint32(index * 23), body};
}

QByteArray makeStream(quint32 chunkSize, int bodySize)
{
    ChunkWriter writer;
    writer.setChunkSize(chunkSize);
    QByteArray out;
    for (int i = 0; i < MESSAGES; ++i)
        writer.write(audioMessage(i, bodySize), 4, out);
    return out;
}

// Args: chunk size, message body size, piece size (0 = the whole stream at once).
void BM_ChunkParse(benchmark::State& state)
{
    const quint32 chunkSize = quint32(state.range(0));
    const int bodySize = int(state.range(1));
    const qsizetype piece = state.range(2);
    const QByteArray stream = makeStream(chunkSize, bodySize);

    for (auto _ : state) {
        ChunkReader reader;
        reader.setChunkSize(chunkSize);
        int messages = 0;
        QByteArray pending;
        qsizetype fed = 0;
        while (fed < stream.size()) {
            const qsizetype take = piece == 0 ? stream.size() : qMin(piece, stream.size() - fed);
            pending.append(stream.constData() + fed, take);
            fed += take;
            qsizetype pos = 0;
            for (;;) {
                RtmpMessage message;
                const ParseResult result =
                    reader.read(QByteArrayView(pending).sliced(pos), message);
                pos += result.consumed;
                if (result.status == ParseStatus::Bad) {
                    state.SkipWithError(qPrintable(result.error));
                    return;
                }
                if (result.status == ParseStatus::Incomplete)
                    break;
                ++messages;
                benchmark::DoNotOptimize(message.body.constData());
            }
            pending.remove(0, pos);
        }
        if (messages != MESSAGES) {
            state.SkipWithError("lost messages");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * stream.size());
    state.SetItemsProcessed(state.iterations() * MESSAGES);
}

void BM_ChunkWrite(benchmark::State& state)
{
    const quint32 chunkSize = quint32(state.range(0));
    const int bodySize = int(state.range(1));
    QList<RtmpMessage> messages;
    for (int i = 0; i < MESSAGES; ++i)
        messages << audioMessage(i, bodySize);
    qsizetype size = 0;
    for (auto _ : state) {
        ChunkWriter writer;
        writer.setChunkSize(chunkSize);
        QByteArray out;
        for (const RtmpMessage& m : messages)
            writer.write(m, 4, out);
        size = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations() * MESSAGES);
}

} // namespace

// 400-byte audio messages at the default and a common chunk size, whole and in 16 KiB reads;
// large messages for the raw copy rate.
BENCHMARK(BM_ChunkParse)
    ->ArgNames({"chunk", "body", "piece"})
    ->Args({128, 400, 0})
    ->Args({128, 400, 16384})
    ->Args({4096, 400, 0})
    ->Args({4096, 400, 16384})
    ->Args({4096, 65536, 16384});
BENCHMARK(BM_ChunkWrite)->ArgNames({"chunk", "body"})->Args({128, 400})->Args({4096, 400});
BENCHMARK_MAIN();
