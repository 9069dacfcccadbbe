#pragma once

#include "PermissionSubject.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class IAlertPresenter;
class IMicrophone;

// Asks for the microphone or storage permission and runs a callback once it is granted, or
// tells the operator that it was refused.
class PermissionUtils
{
public:
    static inline const QString ERROR_NO_CALLBACK =
        QStringLiteral("Error: callback may not be null!");
    static inline const QString ERROR_NO_MICROPHONE =
        QStringLiteral("Error: microphone may not be null!");
    static inline const QString ERROR_NO_FILE = QStringLiteral("Error: file cannot be null!");
    static inline const QString ALERT_TITLE = QStringLiteral("Permission error");
    static inline const QString MICROPHONE_MESSAGE =
        QStringLiteral("Microphone permission is required to use this app. Please check "
                       "permissions for this application in your device settings");
    static inline const QString STORAGE_MESSAGE =
        QStringLiteral("Storage permission is required to use this feature. Please check "
                       "permissions for this application in your device settings");

    explicit PermissionUtils(IAlertPresenter& alerts);
    ~PermissionUtils();
    PermissionUtils(const PermissionUtils&) = delete;
    PermissionUtils& operator=(const PermissionUtils&) = delete;

    // True when already granted (the callback has run). Raises ProgrammingError for a null
    // callback or microphone.
    bool checkMicrophonePermission(IMicrophone* microphone, std::function<void()> callback);
    // The same for storage at the file's place; an empty path counts as no file.
    bool checkFilePermission(const QString& file, std::function<void()> callback);

    // The general form, for any subject; the message is the alert's on refusal.
    bool checkPermission(std::unique_ptr<PermissionSubject>& pending,
                         std::unique_ptr<PermissionSubject> subject, std::function<void()> callback,
                         const QString& message);

private:
    void showAlert(const QString& message);

    IAlertPresenter& _alerts;
    // The last request of each kind lives until its answer.
    std::unique_ptr<PermissionSubject> _microphoneRequest;
    std::unique_ptr<PermissionSubject> _fileRequest;
};

// The microphone as a permission subject. Desktop Linux has no permission of its own for
// capture: the microphone counts as granted unless the sound server refused the capture.
class MicrophonePermission final : public PermissionSubject
{
    Q_OBJECT
public:
    explicit MicrophonePermission(IMicrophone& microphone);
    Status permissionStatus() const override;
    // Waits for the device's next permission report; false for a refused device, which
    // cannot be asked again.
    bool requestPermission() override;

private:
    QPointer<IMicrophone> _microphone;
};

// Storage at a file's place: granted when its folder can be written (or the file read).
// No desktop system asks the user for it, so a refusal cannot be asked again.
class FilePermission final : public PermissionSubject
{
    Q_OBJECT
public:
    explicit FilePermission(QString file);
    Status permissionStatus() const override;
    bool requestPermission() override { return false; }

private:
    QString _file;
};
