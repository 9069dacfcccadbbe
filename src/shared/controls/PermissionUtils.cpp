/*
 * Runs a callback once use of the microphone or a file is granted, and shows an alert when it is
 * refused. Both checks wrap their target in a permission subject and pass it to checkPermission(),
 * which returns true only if the grant was already there and the callback has run. Otherwise it
 * returns false and the outcome follows through answered(). Each kind has its own slot for the
 * waiting subject, which must live until then because the connection ends with it.
 */
#include "PermissionUtils.h"

#include "shared/utils/ListCollectionHelper.h"
#include "shared/utils/ProgrammingError.h"

#include "platform/audio/IMicrophone.h"
#include "shared/interfaces/IAlertPresenter.h"

#include <QFileInfo>

PermissionUtils::PermissionUtils(IAlertPresenter& alerts) : _alerts(alerts) {}

PermissionUtils::~PermissionUtils() = default;

bool PermissionUtils::checkMicrophonePermission(IMicrophone* microphone,
                                                std::function<void()> callback)
{
    // Tested before the permission, so a missing callback throws even where use is already
    // granted.
    if (!callback)
        throw ProgrammingError(ERROR_NO_CALLBACK);
    if (!microphone)
        throw ProgrammingError(ERROR_NO_MICROPHONE);
    return checkPermission(_microphoneRequest, std::make_unique<MicrophonePermission>(*microphone),
                           std::move(callback), MICROPHONE_MESSAGE);
}

bool PermissionUtils::checkFilePermission(const QString& file, std::function<void()> callback)
{
    if (!callback)
        throw ProgrammingError(ERROR_NO_CALLBACK);
    if (file.isEmpty())
        throw ProgrammingError(ERROR_NO_FILE);
    return checkPermission(_fileRequest, std::make_unique<FilePermission>(file),
                           std::move(callback), STORAGE_MESSAGE);
}

bool PermissionUtils::checkPermission(std::unique_ptr<PermissionSubject>& pending,
                                      std::unique_ptr<PermissionSubject> subject,
                                      std::function<void()> callback, const QString& message)
{
    // A grant already in place leaves an earlier waiting request untouched.
    if (subject->permissionStatus() == PermissionSubject::Status::Granted) {
        callback();
        return true;
    }
    // A later request of the same kind replaces the one remembered.
    pending = std::move(subject);
    // The subject replaced above took its connection with it, so its callback no longer runs.
    PermissionSubject* asked = pending.get();
    // Connected before asking, so that an answer given during requestPermission() is not missed.
    QObject::connect(asked, &PermissionSubject::answered, asked,
                     [this, asked, callback, message](PermissionSubject::Status status) {
                         // One request takes one answer; a later permission change must not run
                         // the callback again.
                         QObject::disconnect(asked, &PermissionSubject::answered, nullptr, nullptr);
                         if (status == PermissionSubject::Status::Granted)
                             callback();
                         else
                             showAlert(message);
                     });
    // When it cannot be asked no answer will come, so the alert shows right away.
    if (!asked->requestPermission()) {
        QObject::disconnect(asked, &PermissionSubject::answered, nullptr, nullptr);
        showAlert(message);
    }
    return false;
}

void PermissionUtils::showAlert(const QString& message)
{
    AlertRequest alert;
    alert.title = ALERT_TITLE;
    alert.text = message;
    alert.buttons = ListCollectionHelper::okButton();
    _alerts.showAlert(alert);
}

MicrophonePermission::MicrophonePermission(IMicrophone& microphone) : _microphone(&microphone) {}

PermissionSubject::Status MicrophonePermission::permissionStatus() const
{
    // Without a microphone the use counts as denied.
    if (!_microphone)
        return Status::Denied;
    switch (_microphone->permission()) {
    case IMicrophone::Permission::Granted:
        return Status::Granted;
    case IMicrophone::Permission::Denied:
        return Status::Denied;
    case IMicrophone::Permission::Unknown:
        break;
    }
    return Status::Unknown;
}

bool MicrophonePermission::requestPermission()
{
    // A capture the sound server refused is not asked again on a desktop: it stays refused.
    if (!_microphone || _microphone->permission() == IMicrophone::Permission::Denied)
        return false;
    // The microphone's next permission change is the answer. Anything but Granted, Unknown
    // included, is passed on as Denied.
    connect(_microphone.data(), &IMicrophone::permissionChanged, this,
            [this](IMicrophone::Permission permission) {
                emit answered(permission == IMicrophone::Permission::Granted ? Status::Granted
                                                                             : Status::Denied);
            });
    return true;
}

FilePermission::FilePermission(QString file) : _file(std::move(file)) {}

// An existing file is judged by whether it can be read, a missing one by whether its folder could
// take it: for a missing "/data/a.wav", "/data" must be a writable folder. The result is never
// Unknown.
PermissionSubject::Status FilePermission::permissionStatus() const
{
    const QFileInfo info(_file);
    if (info.exists())
        return info.isReadable() ? Status::Granted : Status::Denied;
    const QFileInfo folder(info.absolutePath());
    return folder.isDir() && folder.isWritable() ? Status::Granted : Status::Denied;
}
