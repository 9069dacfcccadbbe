#pragma once

#include "IUpdater.h"
#include "UpdateDescriptor.h"

#include "platform/app/IProgressDialog.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QList>
#include <QSslConfiguration>
#include <QStringList>
#include <QUrl>
#include <QVersionNumber>

#include <functional>
#include <memory>

class Clock;
class IUpdateInstaller;
class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class Timer;

// One dialog of the update framework: what it says and the buttons it offers.
struct UpdateDialog
{
    QString title;
    QString text;
    QStringList buttons;
};

// The application's update framework: reads the update descriptor from the content-delivery
// host, offers a newer version, downloads its package, installs it only when its size,
// SHA-256 and signature match, then lets the program start again.
// Its own dialogs go through the given presenter: an update is available (download now or
// later, with the notes), the download's progress (with "Cancel"), download finished
// (install now or later), and an error.
class Updater final : public IUpdater
{
    Q_OBJECT
public:
    static constexpr qint64 CHECK_INTERVAL_MS = 24ll * 60 * 60 * 1000;

    static inline const QString TITLE_AVAILABLE = QStringLiteral("A new version is available");
    static inline const QString TITLE_DOWNLOADING = QStringLiteral("Downloading the update");
    static inline const QString TITLE_READY = QStringLiteral("Update downloaded");
    static inline const QString TITLE_FAILED = QStringLiteral("Update failed");
    static inline const QString DOWNLOAD_NOW = QStringLiteral("Download now");
    static inline const QString INSTALL_NOW = QStringLiteral("Install now");
    static inline const QString LATER = QStringLiteral("Later");
    static inline const QString CANCEL = QStringLiteral("Cancel");
    static inline const QString OK = QStringLiteral("Ok");

    using Answer = std::function<void(const QString& button)>;
    struct Dialogs
    {
        // Shows the dialog; the chosen button's label comes later, at most once, and never
        // once context is gone.
        std::function<void(const UpdateDialog&, const QObject* context, Answer)> show;
        // The same with a progress bar; letting the handle go closes it. Empty: no such dialog.
        std::function<std::unique_ptr<IProgressDialog>(const UpdateDialog&, Answer)> showProgress;
    };

    struct Settings
    {
        QUrl descriptorUrl;
        QVersionNumber currentVersion;
        QString caFile;       // extra certificate authorities (PEM); empty: the system's
        QString extraKeyFile; // one more public key (the sandbox's); empty: built-in only
        QString downloadFolder;
        // Why this copy cannot be updated (no package installer, ...); empty when it can.
        QString installProblem;
        // After a successful installation: start the program again and end this one.
        std::function<void()> relaunch;
    };

    enum class State
    {
        Idle,
        Checking,
        Offering, // the update-available dialog is open
        Downloading,
        Ready, // downloaded and verified; the install dialog is open
        Installing
    };

    Updater(Clock& clock, Settings settings, Dialogs dialogs, IUpdateInstaller& installer,
            QObject* parent = nullptr);
    ~Updater() override;

    void initialize() override;
    // A check already under way counts for this one too.
    void checkNow(bool manual = true) override;
    void cancel() override;
    QVersionNumber currentVersion() const override { return _settings.currentVersion; }

    State state() const { return _state; }
    bool isInitialized() const { return _initialized; }
    // What the last descriptor offered (empty before one was read).
    QVersionNumber offeredVersion() const { return _offered.version; }

signals:
    void downloadProgress(qint64 received, qint64 total);

private:
    void setState(State state);
    void onDescriptor(QNetworkReply* reply, bool manual);
    void offer();
    void download();
    void showDownloadProgress();
    QString progressText() const;
    void onPackageData();
    void onPackageFinished();
    void verifyAndOfferInstall();
    bool verifiedSignature(QString* error);
    void install();
    void fail(const QString& text);
    void dropDownload();
    QNetworkReply* get(const QUrl& url);
    QString packagePath() const;

    Clock& _clock;
    Settings _settings;
    Dialogs _dialogs;
    IUpdateInstaller& _installer;
    std::unique_ptr<QNetworkAccessManager> _network;
    QSslConfiguration _tls;
    QList<QByteArray> _keys;
    std::unique_ptr<Timer> _daily;
    bool _initialized = false;
    bool _initializing = false;
    bool _manual = false;
    State _state = State::Idle;
    UpdateDescriptor _offered;
    QNetworkReply* _reply = nullptr;
    std::unique_ptr<QFile> _file;
    std::unique_ptr<QCryptographicHash> _hash;
    std::unique_ptr<IProgressDialog> _progress; // open while the package downloads
    qint64 _received = 0;
    QString _writeError;
};
