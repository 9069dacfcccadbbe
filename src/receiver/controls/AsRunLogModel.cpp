/*
 * Loads the as-run entries of one day from the store and offers them as a sorted table. The
 * constructor, the setters for folder, today and day index, and a plain refresh all end in
 * reload(), which lists the days again, keeps the chosen date, reads its entries and sorts them.
 * Cells come from text() for showing and from key() for sorting, so numbers and times sort by
 * value while the view gets formatted strings. Views are told through model resets, and properties
 * through their own signals. The export writes the entries in the order they are held, which is
 * the sorted one.
 */
#include "AsRunLogModel.h"

#include "receiver/Preferences.h"
#include "receiver/services/AsRunLogStore.h"

#include <QSaveFile>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// Empty for NaN and infinity. The hyphen gives way to the real minus sign, so -23.0 reads "−23.0";
// the result is for showing and is not meant to be parsed back.
QString figure(double value, int decimals = 1)
{
    return std::isfinite(value) ? QString::number(value, 'f', decimals).replace(u'-', u'\u2212')
                                : QString();
}

QString timeOfDay(const QDateTime& time)
{
    return time.isValid() ? time.toLocalTime().toString(u"HH:mm:ss"_s) : QString();
}

// Rounds to whole seconds first, so that the parts agree with each other: 3725.4 becomes 3725,
// then 1:02:05. Hours are neither padded nor wrapped at 24.
QString duration(double seconds)
{
    if (!std::isfinite(seconds))
        return {};
    const qint64 whole = qint64(std::llround(seconds));
    return u"%1:%2:%3"_s.arg(whole / 3600)
        .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

// Unmeasured figures sort before every measured one.
double sortable(double value)
{
    // A NaN would compare as unordered, neither less nor greater than anything, and
    // std::stable_sort needs a consistent ordering. Infinities take the same low key.
    return std::isfinite(value) ? value : -1e300;
}

} // namespace

AsRunLogModel::AsRunLogModel(QObject* parent)
    : QAbstractTableModel(parent), _folder(AsRunLogStore::folderIn(Preferences::profileFolder())),
      _today(QDate::currentDate())
{
    reload();
}

void AsRunLogModel::setFolder(const QString& folder)
{
    _folder = folder;
    reload();
}

void AsRunLogModel::setToday(const QDate& today)
{
    _today = today;
    reload();
}

// The chosen date is taken before the list of days is replaced, because the index alone could
// point to another day once files come or go. On the first call the list is empty and today is
// chosen.
void AsRunLogModel::reload()
{
    const AsRunLogStore store(_folder);
    const QDate chosen = _dayIndex < _days.size() ? _days.at(_dayIndex) : _today;
    QList<QDate> days = store.days();
    // Taking today out before putting it in front lists it once, with or without a file, and
    // leaves at least one day, so index 0 is valid.
    days.removeAll(_today);
    days.prepend(_today);
    if (days != _days) {
        _days = days;
        emit daysChanged();
    }
    // A chosen day that is no longer listed gives -1, which becomes 0: today.
    _dayIndex = qMax(0, int(_days.indexOf(chosen)));
    const AsRunLogStore::Day day = store.readDay(_days.at(_dayIndex));
    // Entries are replaced and sorted inside one reset, so that views do not see the file's order
    // first.
    beginResetModel();
    _entries = day.entries;
    _skipped = day.skippedLines;
    sortEntries();
    endResetModel();
    // Emitted even when the day is the same, since the count of skipped lines is announced by this
    // signal too.
    emit dayChanged();
}

int AsRunLogModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent has none.
    return parent.isValid() ? 0 : int(_entries.size());
}

int AsRunLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant AsRunLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= _entries.size() || role != Qt::DisplayRole)
        return {};
    return text(_entries.at(index.row()), index.column());
}

QVariant AsRunLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Row headers and other roles are left to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return headerText(section);
}

QHash<int, QByteArray> AsRunLogModel::roleNames() const
{
    return {{Qt::DisplayRole, "display"}};
}

// The list follows the order of the Column enum; a column added or moved there must be added or
// moved here as well.
QString AsRunLogModel::headerText(int column) const
{
    static const QStringList headers{
        u"Kind"_s,       u"Reporter"_s, u"Slot"_s,      u"Start"_s,        u"End"_s,
        u"Duration"_s,   u"Ended"_s,    u"Delay min"_s, u"Delay median"_s, u"Delay max"_s,
        u"Lost audio"_s, u"Loudness"_s, u"True peak"_s, u"Recording"_s};
    return column >= 0 && column < headers.size() ? headers.at(column) : QString();
}

int AsRunLogModel::columnWidth(int column) const
{
    switch (column) {
    case REPORTER:
    case RECORDING:
        return 170;
    case SLOT:
        return 50;
    case DELAY_MEDIAN:
        return 110;
    case KIND:
    case ENDED:
    case LOST_AUDIO:
    case LOUDNESS:
    case TRUE_PEAK:
        return 96;
    default:
        return 84;
    }
}

// End, duration and lost audio are shown for on-air entries only; other kinds leave these cells
// blank. Figures that were not measured are blank too, without their unit.
QString AsRunLogModel::text(const AsRunEntry& entry, int column) const
{
    const bool onAir = entry.kind == AsRunEntry::ON_AIR;
    switch (column) {
    case KIND:
        return entry.kind;
    case REPORTER:
        // Both values go in with one call, so a "%2" inside a user name is not taken for a
        // placeholder.
        return entry.userName.isEmpty() ? entry.userId
                                        : u"%1 (%2)"_s.arg(entry.userName, entry.userId);
    case SLOT:
        return entry.slot > 0 ? QString::number(entry.slot) : QString();
    case START:
        return timeOfDay(entry.start);
    case END:
        return onAir ? timeOfDay(entry.end) : QString();
    case DURATION:
        return onAir ? duration(entry.durationSeconds()) : QString();
    case ENDED:
        return entry.ended;
    case DELAY_MIN:
        return figure(entry.delayMinMs, 0) + (std::isfinite(entry.delayMinMs) ? u" ms"_s : u""_s);
    case DELAY_MEDIAN:
        return figure(entry.delayMedianMs, 0) +
               (std::isfinite(entry.delayMedianMs) ? u" ms"_s : u""_s);
    case DELAY_MAX:
        return figure(entry.delayMaxMs, 0) + (std::isfinite(entry.delayMaxMs) ? u" ms"_s : u""_s);
    case LOST_AUDIO:
        // The number of warnings, then the seconds lost: 3 warnings and 4.5 seconds give "3 / 4.5
        // s".
        return onAir ? u"%1 / %2 s"_s.arg(entry.lostAudioWarnings)
                           .arg(QString::number(entry.lostAudioSeconds, 'f', 1))
                     : QString();
    case LOUDNESS:
        return std::isfinite(entry.integratedLufs) ? figure(entry.integratedLufs) + u" LUFS"_s
                                                   : QString();
    case TRUE_PEAK:
        return std::isfinite(entry.truePeakMaxDbtp) ? figure(entry.truePeakMaxDbtp) + u" dBTP"_s
                                                    : QString();
    case RECORDING:
        return entry.recordingFile;
    default:
        return {};
    }
}

// Slots, times and figures keep their numeric value, as texts would put "10" before "9". The other
// columns sort by their shown text in lower case, so upper and lower case mix. A missing end
// counts as 0 and comes before real times.
QVariant AsRunLogModel::key(const AsRunEntry& entry, int column) const
{
    switch (column) {
    case SLOT:
        return entry.slot;
    case START:
        return entry.start.toMSecsSinceEpoch();
    case END:
        return entry.end.isValid() ? entry.end.toMSecsSinceEpoch() : 0;
    case DURATION:
        return sortable(entry.durationSeconds());
    case DELAY_MIN:
        return sortable(entry.delayMinMs);
    case DELAY_MEDIAN:
        return sortable(entry.delayMedianMs);
    case DELAY_MAX:
        return sortable(entry.delayMaxMs);
    case LOST_AUDIO:
        return entry.lostAudioSeconds;
    case LOUDNESS:
        return sortable(entry.integratedLufs);
    case TRUE_PEAK:
        return sortable(entry.truePeakMaxDbtp);
    default:
        return text(entry, column).toLower();
    }
}

// Descending order turns the comparison round instead of reversing the list, so entries with equal
// keys keep their earlier order in both directions.
void AsRunLogModel::sortEntries()
{
    std::stable_sort(_entries.begin(), _entries.end(),
                     [this](const AsRunEntry& a, const AsRunEntry& b) {
                         const QVariant ka = key(a, _sortColumn);
                         const QVariant kb = key(b, _sortColumn);
                         const auto order = QVariant::compare(ka, kb);
                         return _ascending ? order < 0 : order > 0;
                     });
}

void AsRunLogModel::sortBy(int column)
{
    if (column < 0 || column >= COLUMN_COUNT)
        return;
    // Must come before _sortColumn is overwritten, or each call would look like a repeat. From the
    // initial ascending START, sorting by START gives descending, then by SLOT gives ascending
    // again.
    _ascending = column == _sortColumn ? !_ascending : true;
    _sortColumn = column;
    beginResetModel();
    sortEntries();
    endResetModel();
    emit sortChanged();
}

// An index out of range or already chosen is ignored without a signal. Otherwise reload() turns
// the new index into a date and looks it up in the fresh list of days.
void AsRunLogModel::setDayIndex(int index)
{
    if (index < 0 || index >= _days.size() || index == _dayIndex)
        return;
    _dayIndex = index;
    reload();
}

QStringList AsRunLogModel::days() const
{
    QStringList texts;
    for (const QDate& day : _days)
        texts << day.toString(Qt::ISODate);
    return texts;
}

QString AsRunLogModel::exportName() const
{
    return u"as-run-%1.csv"_s.arg(_days.value(_dayIndex, _today).toString(Qt::ISODate));
}

bool AsRunLogModel::exportCsv(const QUrl& file)
{
    // A URL that is not a local file, such as a plain path without a scheme, is used as its text.
    const QString path = file.isLocalFile() ? file.toLocalFile() : file.toString();
    if (path.isEmpty()) {
        setError(u"No file was chosen."_s);
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failed export
    // leaves an existing file as it was. A failed write also makes commit() fail, which is why
    // write() is not checked itself.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        setError(u"Cannot write %1: %2"_s.arg(path, out.errorString()));
        return false;
    }
    out.write(AsRunLogStore::toCsv(_entries).toUtf8());
    if (!out.commit()) {
        setError(u"Cannot write %1: %2"_s.arg(path, out.errorString()));
        return false;
    }
    // A success clears the message of an earlier failed export.
    setError({});
    return true;
}

void AsRunLogModel::setError(const QString& error)
{
    if (error == _error)
        return;
    _error = error;
    emit errorChanged();
}
