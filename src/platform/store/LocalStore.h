#pragma once

#include "StoreFiles.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// A named, persistent store of typed values: one file per name in the profile folder, read
// once on open and written whole, atomically, at every change.
//
// Values are yes/no (bool), whole numbers (qint64), numbers (double), texts (QString),
// dates (QDateTime) and bytes (QByteArray, e.g. AMF3-encoded lists). A value reads back with
// the type it was stored with: an int comes back as qint64, a float as double.
//
// A file whose content cannot be read opens as an empty store; the file is renamed aside
// with the suffix ".corrupt" rather than overwritten, and a warning is logged. A file that
// cannot be opened at all (permissions, a folder in its place) is left as it is: the store
// opens empty, logs the reason, and keeps its changes for this run only.
class LocalStore
{
public:
    enum class FileState
    {
        Missing,    // no file yet
        Read,       // read whole
        Damaged,    // its content could not be read; renamed aside
        Unreadable, // could not be opened; left in place, never written over
    };

    LocalStore(const QString& folder, const QString& name);

    static QString filePath(const QString& folder, const QString& name);

    const QString& name() const { return _name; }
    const QString& filePath() const { return _path; }
    // What opening found.
    FileState fileState() const { return _fileState; }

    bool contains(const QString& key) const { return _values.contains(key); }
    // The stored value, invalid when the key has none.
    QVariant value(const QString& key) const { return _values.value(key); }
    QStringList keys() const;

    // Stores and writes the file. False when the type cannot be stored (nothing changes) or
    // the file cannot be written (the value stays for this run and goes out with the next
    // successful write).
    bool setValue(const QString& key, const QVariant& value);
    bool remove(const QString& key);
    bool clear();

    // Whether setValue() takes a value of this type.
    static bool isStorable(const QVariant& value);

    // Runs after the new content is written and before it replaces the file.
    void setBeforeCommit(std::function<void()> hook) { _beforeCommit = std::move(hook); }

private:
    void load();
    bool save();

    QString _name;
    QString _path;
    QHash<QString, QVariant> _values;
    std::function<void()> _beforeCommit;
    FileState _fileState = FileState::Missing;
    StoreFiles::WriteReport _writeReport;
};
