// AMF encode and decode of a shared-object change list, with Qt's JSON on the same data as
// the yardstick in the same run.
#include "platform/rtmp/Amf0Reader.h"
#include "platform/rtmp/Amf0Writer.h"
#include "platform/rtmp/Amf3Reader.h"
#include "platform/rtmp/Amf3Writer.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

// One sync of a channel-control object: 24 changed properties, each with its name, code and
// old value (a command text, a user's slot record or a level), as the server sends them.
AmfValue changeList()
{
    // The content depends on the index alone, so each benchmark works on the same data and their
    // figures can be compared. The three kinds of old value take turns, giving eight of each.
    QList<AmfValue> changes;
    for (int i = 0; i < 24; ++i) {
        AmfValue oldValue;
        switch (i % 3) {
        case 0:
            oldValue = AmfValue::string(QStringLiteral("ALLOWED %1").arg(100200 + i));
            break;
        case 1:
            // For i = 4 this is user 100204, slot 4, onAir false, cue true, level 1.0. onAir is
            // true just in the record for i = 1, while cue alternates from one record to the next.
            oldValue = AmfValue::anonymousObject({
                {QStringLiteral("userId"), AmfValue::integer(100200 + i)},
                {QStringLiteral("slot"), AmfValue::integer(i)},
                {QStringLiteral("onAir"), AmfValue::boolean(i == 1)},
                {QStringLiteral("cue"), AmfValue::boolean(i % 2 == 0)},
                {QStringLiteral("level"), AmfValue::number(0.25 * i)},
                {QStringLiteral("name"), AmfValue::string(QStringLiteral("Reporter %1").arg(i))},
            });
            break;
        default:
            // Gives whole and fractional doubles in turn: 3.0 for i = 2, 7.5 for i = 5.
            oldValue = AmfValue::number(i * 1.5);
            break;
        }
        changes << AmfValue::anonymousObject({
            {QStringLiteral("name"), AmfValue::string(QStringLiteral("channel%1").arg(i))},
            {QStringLiteral("code"), AmfValue::string(QStringLiteral("change"))},
            {QStringLiteral("oldValue"), oldValue},
        });
    }
    return AmfValue::denseArray(changes);
}

// Times encode() alone; the caller prepares its input beforehand. The byte rate multiplies the
// last output's size by the iterations, so encode must give the same length each time.
template <typename Encode> void runEncode(benchmark::State& state, Encode encode)
{
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray out = encode();
        size = out.size();
        // Keeps the compiler from dropping an encode whose result is otherwise unused.
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * size);
    state.SetItemsProcessed(state.iterations());
    state.counters["message_bytes"] = double(size);
}

// Times decode() on one fixed buffer. The callable returns whether decoding succeeded, and the
// first failure marks the run as an error, so a broken decoder cannot show up as a fast one.
template <typename Decode>
void runDecode(benchmark::State& state, const QByteArray& bytes, Decode decode)
{
    for (auto _ : state) {
        if (!decode(bytes)) {
            state.SkipWithError("decode failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
    state.SetItemsProcessed(state.iterations());
    state.counters["message_bytes"] = double(bytes.size());
}

void BM_Amf3Encode(benchmark::State& state)
{
    // Built outside the timed loop, so that the cost of making the list is not counted as
    // encoding.
    const AmfValue list = changeList();
    runEncode(state, [&] { return Amf3Writer::encode(list); });
}

void BM_Amf3Decode(benchmark::State& state)
{
    // The argument is encoded once, before runDecode starts its loop. Each iteration then gets a
    // new reader, because a reader moves through its bytes as it reads.
    runDecode(state, Amf3Writer::encode(changeList()), [](const QByteArray& bytes) {
        Amf3Reader reader(bytes);
        const AmfReadResult result = reader.read();
        benchmark::DoNotOptimize(result.value.identity());
        return result.ok();
    });
}

void BM_Amf0Encode(benchmark::State& state)
{
    const AmfValue list = changeList();
    runEncode(state, [&] { return Amf0Writer::encode(list); });
}

void BM_Amf0Decode(benchmark::State& state)
{
    runDecode(state, Amf0Writer::encode(changeList()), [](const QByteArray& bytes) {
        Amf0Reader reader(bytes);
        const AmfReadResult result = reader.read();
        benchmark::DoNotOptimize(result.value.identity());
        return result.ok();
    });
}

void BM_QtJsonEncode(benchmark::State& state)
{
    // The conversion to a JSON document happens before timing, leaving just the serialization to
    // text to be measured.
    const QJsonDocument document = QJsonDocument::fromVariant(changeList().toVariant());
    runEncode(state, [&] { return document.toJson(QJsonDocument::Compact); });
}

void BM_QtJsonDecode(benchmark::State& state)
{
    const QByteArray bytes =
        QJsonDocument::fromVariant(changeList().toVariant()).toJson(QJsonDocument::Compact);
    runDecode(state, bytes, [](const QByteArray& in) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(in, &error);
        // Uses the parsed document so that the parse is not optimized away; success is judged by
        // the parse error alone.
        benchmark::DoNotOptimize(document.isArray());
        return error.error == QJsonParseError::NoError;
    });
}

} // namespace

BENCHMARK(BM_Amf3Encode);
BENCHMARK(BM_Amf3Decode);
BENCHMARK(BM_Amf0Encode);
BENCHMARK(BM_Amf0Decode);
BENCHMARK(BM_QtJsonEncode);
BENCHMARK(BM_QtJsonDecode);
BENCHMARK_MAIN();
