#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class IBrowserControl;

// The "Browser control..." dialog: whether the control page is served, the link to open (with
// its key, also as a QR code), the certificate's fingerprint when it goes over HTTPS, and
// starting, stopping and a new key. Finds the page's server in the ServiceLocator.
class BrowserControlModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool available READ available CONSTANT)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
    Q_PROPERTY(QString address READ address NOTIFY changed)
    Q_PROPERTY(QString fingerprint READ fingerprint NOTIFY changed)
    Q_PROPERTY(int browserCount READ browserCount NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)

public:
    // Proposed while the page was never started in this run.
    static inline const QString DEFAULT_ADDRESS = QStringLiteral("127.0.0.1:8470");

    explicit BrowserControlModel(QObject* parent = nullptr);
    ~BrowserControlModel() override;

    bool available() const { return _control != nullptr; }
    bool running() const;
    QString link() const;
    QString address() const;
    QString fingerprint() const;
    int browserCount() const;
    QString error() const { return _error; }

    Q_INVOKABLE bool start(const QString& address);
    Q_INVOKABLE void stop();
    Q_INVOKABLE void renewKey();
    Q_INVOKABLE void copyLink() const;

signals:
    void changed();

private:
    IBrowserControl* _control = nullptr;
    QString _error;
};
