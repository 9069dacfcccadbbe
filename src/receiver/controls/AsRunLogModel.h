#pragma once

#include "receiver/models/AsRunEntry.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// The as-run log window's table: the entries of one day (today unless another is chosen), one
// row each, sortable by any column, and exported as comma-separated values. Reads the as-run
// folder of the profile, or the one given.
class AsRunLogModel : public QAbstractTableModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the home screen for each opening of the window")
    Q_PROPERTY(QStringList days READ days NOTIFY daysChanged)
    Q_PROPERTY(int dayIndex READ dayIndex WRITE setDayIndex NOTIFY dayChanged)
    Q_PROPERTY(int skippedLines READ skippedLines NOTIFY dayChanged)
    Q_PROPERTY(int sortColumn READ sortColumn NOTIFY sortChanged)
    Q_PROPERTY(bool sortAscending READ sortAscending NOTIFY sortChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    enum Column
    {
        KIND,
        REPORTER,
        SLOT,
        START,
        END,
        DURATION,
        ENDED,
        DELAY_MIN,
        DELAY_MEDIAN,
        DELAY_MAX,
        LOST_AUDIO,
        LOUDNESS,
        TRUE_PEAK,
        RECORDING,
        COLUMN_COUNT
    };

    explicit AsRunLogModel(QObject* parent = nullptr);

    // The folder of the as-run files; by default the one of the profile.
    void setFolder(const QString& folder);
    // The day "today" stands for (tests give their own).
    void setToday(const QDate& today);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // "YYYY-MM-DD" of every day with a file, newest first, today always first.
    QStringList days() const;
    int dayIndex() const { return _dayIndex; }
    void setDayIndex(int index);
    int skippedLines() const { return _skipped; }
    int sortColumn() const { return _sortColumn; }
    bool sortAscending() const { return _ascending; }
    QString error() const { return _error; }
    const QList<AsRunEntry>& entries() const { return _entries; }

    // Reads the day's file anew.
    Q_INVOKABLE void reload();
    // By that column; the same column again turns the order round.
    Q_INVOKABLE void sortBy(int column);
    Q_INVOKABLE QString headerText(int column) const;
    Q_INVOKABLE int columnWidth(int column) const;
    // Writes the rows as shown; false with error() when the file cannot be written.
    Q_INVOKABLE bool exportCsv(const QUrl& file);
    // The name offered for the export.
    Q_INVOKABLE QString exportName() const;

signals:
    void daysChanged();
    void dayChanged();
    void sortChanged();
    void errorChanged();

private:
    QString text(const AsRunEntry& entry, int column) const;
    QVariant key(const AsRunEntry& entry, int column) const;
    void sortEntries();
    void setError(const QString& error);

    QString _folder;
    QDate _today;
    QList<QDate> _days;
    int _dayIndex = 0;
    QList<AsRunEntry> _entries;
    int _skipped = 0;
    int _sortColumn = START;
    bool _ascending = true;
    QString _error;
};
