/*
 * Converts one log entry to and from a JSON object, and to the fields of a CSV line. toJson() and
 * fromJson() are a pair: an unmeasured figure is written as null and read back as NaN, and an
 * optional key that was left out is read back as the member's default. CSV goes one way only:
 * csvFields() makes the texts and csvLine() quotes and joins them. The helpers at the top hold the
 * rules both formats share for rounding, times and missing figures.
 */
#include "AsRunEntry.h"

#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// JSON has no NaN or infinity, so such a figure is written as null. Halves round away from zero:
// -23.25 is scaled to -232.5, rounded to -233 and returned as -23.3.
QJsonValue number(double value, int decimals = 1)
{
    if (!std::isfinite(value))
        return QJsonValue(QJsonValue::Null);
    const double scale = std::pow(10, decimals);
    return std::round(value * scale) / scale;
}

// Null, missing and text values all become NaN, which undoes the null written by number().
double numberOf(const QJsonValue& value)
{
    return value.isDouble() ? value.toDouble() : AsRunEntry::NONE;
}

QString utcText(const QDateTime& time)
{
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// Qt writes a plain local time without its offset. Converting to a fixed offset first puts it in
// the text: 10:00 UTC in a zone two hours ahead ends in "12:00:00.000+02:00".
QString localText(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime()
                                .toOffsetFromUtc(time.toLocalTime().offsetFromUtc())
                                .toString(Qt::ISODateWithMs)
                          : QString();
}

// A value that is no string reads as empty text, which does not parse, so it gives the same
// invalid time as a missing key.
QDateTime timeOf(const QJsonValue& value)
{
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return time.isValid() ? time.toUTC() : QDateTime();
}

QString figure(double value, int decimals = 1)
{
    return std::isfinite(value) ? QString::number(value, 'f', decimals) : QString();
}

// A spreadsheet runs a cell that starts so as a formula.
QString safeText(const QString& text)
{
    if (!text.isEmpty() && QStringLiteral("=+-@\t\r").contains(text.front()))
        return u'\'' + text;
    return text;
}

// NaN is unequal even to itself; without the second test, two entries that both lack a figure
// would never compare equal.
bool same(double a, double b)
{
    return a == b || (!std::isfinite(a) && !std::isfinite(b));
}

} // namespace

// NaN while the period is open; figure() then leaves the CSV cell empty.
double AsRunEntry::durationSeconds() const
{
    if (!start.isValid() || !end.isValid())
        return NONE;
    return double(start.msecsTo(end)) / 1000;
}

QJsonObject AsRunEntry::toJson() const
{
    QJsonObject object{
        {u"kind"_s, kind}, {u"user_id"_s, userId},           {u"user_name"_s, userName},
        {u"slot"_s, slot}, {u"start_utc"_s, utcText(start)}, {u"start_local"_s, localText(start)}};
    // An open entry has none of the three end keys, and fromJson() reads their absence as an
    // invalid end, so it stays open.
    if (end.isValid()) {
        object.insert(u"end_utc"_s, utcText(end));
        object.insert(u"end_local"_s, localText(end));
        object.insert(u"duration_s"_s, number(durationSeconds()));
    }
    if (!ended.isEmpty())
        object.insert(u"ended"_s, ended);
    if (kind == ON_AIR) {
        object.insert(u"delay_ms"_s, QJsonObject{{u"min"_s, number(delayMinMs, 0)},
                                                 {u"median"_s, number(delayMedianMs, 0)},
                                                 {u"max"_s, number(delayMaxMs, 0)}});
        object.insert(u"lost_audio"_s, QJsonObject{{u"warnings"_s, lostAudioWarnings},
                                                   {u"seconds"_s, number(lostAudioSeconds)}});
        object.insert(u"integrated_lufs"_s, number(integratedLufs));
        object.insert(u"true_peak_max_dbtp"_s, number(truePeakMaxDbtp));
        if (!recordingFile.isEmpty())
            object.insert(u"recording"_s, recordingFile);
    }
    return object;
}

std::optional<AsRunEntry> AsRunEntry::fromJson(const QJsonObject& object)
{
    const QJsonValue kind = object.value(u"kind"_s);
    const QJsonValue userId = object.value(u"user_id"_s);
    AsRunEntry entry;
    entry.start = timeOf(object.value(u"start_utc"_s));
    if (!kind.isString() || !userId.isString() || !entry.start.isValid())
        return std::nullopt;
    entry.kind = kind.toString();
    if (entry.kind != ON_AIR && entry.kind != ADMITTED && entry.kind != REMOVED)
        return std::nullopt;
    entry.userId = userId.toString();
    entry.userName = object.value(u"user_name"_s).toString();
    entry.slot = object.value(u"slot"_s).toInt();
    // The stored duration and local times are not read back, because they are derived again from
    // the UTC start and end.
    entry.end = timeOf(object.value(u"end_utc"_s));
    entry.ended = object.value(u"ended"_s).toString();
    const QJsonObject delay = object.value(u"delay_ms"_s).toObject();
    entry.delayMinMs = numberOf(delay.value(u"min"_s));
    entry.delayMedianMs = numberOf(delay.value(u"median"_s));
    entry.delayMaxMs = numberOf(delay.value(u"max"_s));
    const QJsonObject lost = object.value(u"lost_audio"_s).toObject();
    entry.lostAudioWarnings = lost.value(u"warnings"_s).toInt();
    // Gives 0, the member's default, for a null or missing value, where numberOf() would give NaN.
    entry.lostAudioSeconds = lost.value(u"seconds"_s).toDouble();
    entry.integratedLufs = numberOf(object.value(u"integrated_lufs"_s));
    entry.truePeakMaxDbtp = numberOf(object.value(u"true_peak_max_dbtp"_s));
    entry.recordingFile = object.value(u"recording"_s).toString();
    return entry;
}

QStringList AsRunEntry::csvHeader()
{
    return {u"kind"_s,
            u"user_id"_s,
            u"user_name"_s,
            u"slot"_s,
            u"start_local"_s,
            u"end_local"_s,
            u"start_utc"_s,
            u"end_utc"_s,
            u"duration_s"_s,
            u"ended"_s,
            u"delay_min_ms"_s,
            u"delay_median_ms"_s,
            u"delay_max_ms"_s,
            u"lost_audio_warnings"_s,
            u"lost_audio_s"_s,
            u"integrated_lufs"_s,
            u"true_peak_max_dbtp"_s,
            u"recording"_s};
}

// The order must match csvHeader() column by column, so a new field goes into both at the same
// place. Figures do not pass through safeText(): a loudness of -23 has to stay the number -23.0,
// without an apostrophe.
QStringList AsRunEntry::csvFields() const
{
    // The lost-audio members start at 0, not NaN, so without this test an admission or removal
    // would show a measured 0 and not an empty cell.
    const bool onAir = kind == ON_AIR;
    return {kind,
            safeText(userId),
            safeText(userName),
            QString::number(slot),
            localText(start),
            localText(end),
            utcText(start),
            utcText(end),
            figure(durationSeconds()),
            ended,
            figure(delayMinMs, 0),
            figure(delayMedianMs, 0),
            figure(delayMaxMs, 0),
            onAir ? QString::number(lostAudioWarnings) : QString(),
            onAir ? figure(lostAudioSeconds) : QString(),
            figure(integratedLufs),
            figure(truePeakMaxDbtp),
            safeText(recordingFile)};
}

QString AsRunEntry::csvLine(const QStringList& fields)
{
    QStringList quoted;
    for (const QString& field : fields) {
        // Only these characters need quoting, and inner quotes are doubled: Ann "A" Lee becomes
        // "Ann ""A"" Lee". No line end is added.
        if (field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
            field.contains(u'\r'))
            quoted << u'"' + QString(field).replace(u"\""_s, u"\"\""_s) + u'"';
        else
            quoted << field;
    }
    return quoted.join(u',');
}

bool AsRunEntry::operator==(const AsRunEntry& o) const
{
    return kind == o.kind && userId == o.userId && userName == o.userName && slot == o.slot &&
           start == o.start && end == o.end && ended == o.ended && same(delayMinMs, o.delayMinMs) &&
           same(delayMedianMs, o.delayMedianMs) && same(delayMaxMs, o.delayMaxMs) &&
           lostAudioWarnings == o.lostAudioWarnings && same(lostAudioSeconds, o.lostAudioSeconds) &&
           same(integratedLufs, o.integratedLufs) && same(truePeakMaxDbtp, o.truePeakMaxDbtp) &&
           recordingFile == o.recordingFile;
}
