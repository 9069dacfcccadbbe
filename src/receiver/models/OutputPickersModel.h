#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

class NewsroomOutputs;

// The programme and preview pickers of the newsroom settings: the system's output devices by
// name, "System default" first, chosen and stored by id at every change. A stored device that
// is not there stays listed, so the picker shows what is chosen and that it is away.
class OutputPickersModel final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList names READ names NOTIFY changed)
    Q_PROPERTY(int programmeIndex READ programmeIndex WRITE setProgrammeIndex NOTIFY changed)
    Q_PROPERTY(int previewIndex READ previewIndex WRITE setPreviewIndex NOTIFY changed)

public:
    static inline const QString SYSTEM_DEFAULT = QStringLiteral("System default");
    static inline const QString NOT_CONNECTED = QStringLiteral("Not connected: %1");

    // outputs must outlive this.
    explicit OutputPickersModel(NewsroomOutputs& outputs, QObject* parent = nullptr);

    QStringList names() const { return _names; }
    int programmeIndex() const;
    void setProgrammeIndex(int index);
    int previewIndex() const;
    void setPreviewIndex(int index);

signals:
    void changed();

private:
    void rebuild();

    NewsroomOutputs& _outputs;
    QStringList _names;
    QList<QByteArray> _ids; // beside _names; empty for the system's default
};
