/*
 * Runs an update as a chain of asynchronous steps: fetch the descriptor, offer the version, stream
 * the package into a ".part" file, check it, then hand it to the installer. _state says which step
 * is current: a check starts only from Idle, and dialog or installer answers that find another
 * state are ignored. _reply holds the transfer under way, while _file and _hash take in the
 * package as it arrives. Errors from the download on go through fail(), which drops the partial
 * file and returns to Idle. checkNow() does nothing until initialize() has succeeded, and cancel()
 * makes that necessary again.
 */
#include "Updater.h"

#include "UpdateSignature.h"

#include "platform/app/IUpdateInstaller.h"
#include "platform/time/Clock.h"
#include "platform/time/Timer.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QStorageInfo>

using namespace Qt::Literals::StringLiterals;

// The clock and the installer are kept by reference and must outlive this object. _tls starts as a
// copy of the default configuration, so certificates added later affect this updater's requests
// only.
Updater::Updater(Clock& clock, Settings settings, Dialogs dialogs, IUpdateInstaller& installer,
                 QObject* parent)
    : IUpdater(parent), _clock(clock), _settings(std::move(settings)), _dialogs(std::move(dialogs)),
      _installer(installer), _network(std::make_unique<QNetworkAccessManager>()),
      _tls(QSslConfiguration::defaultConfiguration())
{
}

Updater::~Updater()
{
    cancel();
}

// A setup step that fails emits generalError and leaves both flags false, so initialize() can be
// called again.
void Updater::initialize()
{
    if (_initialized || _initializing)
        return;
    _initializing = true;
    // Notices come from the event loop, as a framework's would, never from inside the call.
    _clock.callLater(0, this, [this] {
        if (!std::exchange(_initializing, false))
            return; // cancelled meanwhile
        auto error = [this](const QString& text) { emit generalError(text); };
        if (!_settings.installProblem.isEmpty())
            return error(u"This copy cannot be updated: "_s + _settings.installProblem);
        if (_settings.descriptorUrl.scheme() != u"https"_s)
            return error(u"The update descriptor address is not https: "_s +
                         _settings.descriptorUrl.toDisplayString());
        if (!_settings.caFile.isEmpty()) {
            const QList<QSslCertificate> extra =
                QSslCertificate::fromPath(_settings.caFile, QSsl::Pem);
            if (extra.isEmpty())
                return error(u"No certificate could be read from "_s + _settings.caFile);
            _tls.addCaCertificates(extra);
        }
        // Assigned, not appended, so initializing again after cancel() does not pile up keys. An
        // extra key joins the built-in one, and a signature by either is accepted.
        _keys = {UpdateSignature::builtInPublicKey()};
        if (!_settings.extraKeyFile.isEmpty()) {
            QFile file(_settings.extraKeyFile);
            const std::optional<QByteArray> key =
                file.open(QIODevice::ReadOnly) ? UpdateSignature::parsePublicKey(file.read(1024))
                                               : std::nullopt;
            if (!key)
                return error(
                    u"The update key file %1 holds no public key"_s.arg(_settings.extraKeyFile));
            _keys << *key;
        }
        if (!QDir().mkpath(_settings.downloadFolder))
            return error(u"Cannot create the update folder "_s + _settings.downloadFolder);
        // Set before the signal, because a slot of initialized() may call checkNow(), which
        // returns at once while this is false.
        _initialized = true;
        _daily = _clock.createTimer(CHECK_INTERVAL_MS, true);
        _daily->setCallback([this] { checkNow(false); });
        _daily->start();
        emit initialized();
    });
}

void Updater::setState(State state)
{
    _state = state;
}

QNetworkReply* Updater::get(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setSslConfiguration(_tls);
    // Redirects are followed only to the same host over https (checked in redirected).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    // Thirty seconds without a byte transferred end the request; a slow download that keeps moving
    // goes on.
    request.setTransferTimeout(30000);
    QNetworkReply* reply = _network->get(request);
    // Under this policy the reply waits for redirectAllowed before it follows. port(443) fills in
    // the default, so an address without a port equals one with :443, while :8443 is refused.
    connect(reply, &QNetworkReply::redirected, reply, [reply, url](const QUrl& target) {
        if (target.scheme() == u"https"_s && target.host() == url.host() &&
            target.port(443) == url.port(443))
            emit reply->redirectAllowed();
        else {
            // Recorded before the abort, which can emit finished at once; the handlers read this
            // property to tell a refusal from a network error.
            reply->setProperty("refusedRedirect", target.toDisplayString());
            reply->abort();
        }
    });
    return reply;
}

namespace {
QString replyError(QNetworkReply* reply, const QString& what)
{
    // The refusal comes first, since the reply's own error would only say that the operation was
    // cancelled.
    const QString refused = reply->property("refusedRedirect").toString();
    if (!refused.isEmpty())
        return u"The %1 was redirected to another host, which is refused: %2"_s.arg(what, refused);
    return u"Cannot fetch the %1 from %2: %3"_s.arg(what, reply->url().toDisplayString(),
                                                    reply->errorString());
}
} // namespace

void Updater::checkNow(bool manual)
{
    if (!_initialized)
        return;
    // A manual call during an automatic check turns that check into a manual one, so its failure
    // is reported.
    _manual = _manual || manual;
    if (_state != State::Idle)
        return; // the check or update under way answers for this one too
    setState(State::Checking);
    QNetworkReply* reply = get(_settings.descriptorUrl);
    _reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        const bool manual = std::exchange(_manual, false);
        _reply = nullptr;
        reply->deleteLater();
        onDescriptor(reply, manual);
    });
}

void Updater::onDescriptor(QNetworkReply* reply, bool manual)
{
    setState(State::Idle);
    if (reply->error() != QNetworkReply::NoError ||
        !reply->property("refusedRedirect").toString().isEmpty()) {
        // An automatic check that cannot reach the host stays quiet: the next day retries.
        if (manual)
            fail(replyError(reply, u"update descriptor"_s));
        return;
    }
    QString error;
    // Reads at most 65,537 bytes, one over the limit, so an oversized body still differs from one
    // of exactly 65,536.
    const std::optional<UpdateDescriptor> descriptor =
        UpdateDescriptor::parse(reply->read(UpdateDescriptor::MAX_DESCRIPTOR_SIZE + 1), &error);
    if (!descriptor) {
        // Needs a non-empty reason from parse(), as error[0] is read unchecked. Unlike an
        // unreachable host, a malformed descriptor is reported for automatic checks too.
        fail(error[0].toUpper() + error.mid(1));
        return;
    }
    _offered = *descriptor;
    // Compared number by number, not as text: 1.10.0 is newer than 1.9.0, and an equal version is
    // not newer.
    const bool newer = _offered.version > _settings.currentVersion;
    emit statusReport(newer);
    if (newer)
        offer();
}

void Updater::offer()
{
    setState(State::Offering);
    QString text = u"Version %1 is available; this is version %2."_s.arg(
        _offered.version.toString(), _settings.currentVersion.toString());
    if (!_offered.notes.isEmpty())
        text += u"\n\n"_s + _offered.notes;
    _dialogs.show({TITLE_AVAILABLE, text, {DOWNLOAD_NOW, LATER}}, this,
                  [this](const QString& button) {
                      if (_state != State::Offering)
                          return;
                      if (button == DOWNLOAD_NOW)
                          download();
                      else
                          setState(State::Idle);
                  });
}

// Built from _offered, which must therefore stay unchanged until the package is installed or
// removed; a new check starting only from Idle ensures this.
QString Updater::packagePath() const
{
    return QDir(_settings.downloadFolder)
        .filePath(u"tessavo-update-%1.deb"_s.arg(_offered.version.toString()));
}

void Updater::download()
{
    const QStorageInfo disk(_settings.downloadFolder);
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < _offered.size) {
        fail(u"Not enough disk space for the update: it needs %1 bytes in %2, %3 are free"_s
                 .arg(_offered.size)
                 .arg(_settings.downloadFolder)
                 .arg(disk.bytesAvailable()));
        return;
    }
    // The final name is given only after the signature check, so an unfinished download never
    // carries it.
    _file = std::make_unique<QFile>(packagePath() + u".part"_s);
    if (!_file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QString reason = _file->errorString();
        _file.reset();
        fail(u"Cannot write the update to %1: %2"_s.arg(packagePath(), reason));
        return;
    }
    setState(State::Downloading);
    _hash = std::make_unique<QCryptographicHash>(QCryptographicHash::Sha256);
    _received = 0;
    _writeError.clear();
    _reply = get(_offered.url);
    connect(_reply, &QIODevice::readyRead, this, [this] { onPackageData(); });
    connect(_reply, &QNetworkReply::finished, this, [this] { onPackageFinished(); });
    // Comes last because the dialog may answer "Cancel" while it opens, and that needs the
    // Downloading state and _reply in place.
    showDownloadProgress();
}

void Updater::showDownloadProgress()
{
    if (!_dialogs.showProgress)
        return;
    std::unique_ptr<IProgressDialog> progress =
        _dialogs.showProgress({TITLE_DOWNLOADING, progressText(), {CANCEL}},
                              // The handle is ours: once it is gone the answer never comes.
                              [this](const QString& button) {
                                  if (_state != State::Downloading || button != CANCEL)
                                      return;
                                  // Stopped by the user: nothing to report, nothing of it stays.
                                  dropDownload();
                                  setState(State::Idle);
                              });
    if (_state != State::Downloading)
        return; // cancelled as it opened
    // Kept only now: had the download been cancelled during the call, the local handle would have
    // closed the dialog on return.
    _progress = std::move(progress);
    _progress->setProgress(_received, _offered.size, progressText());
}

QString Updater::progressText() const
{
    // The traditional format counts in steps of 1024, so 1,572,864 bytes show as 1.5 MB.
    const QLocale locale;
    return u"Version %1: %2 of %3 received"_s.arg(
        _offered.version.toString(),
        locale.formattedDataSize(_received, 1, QLocale::DataSizeTraditionalFormat),
        locale.formattedDataSize(_offered.size, 1, QLocale::DataSizeTraditionalFormat));
}

void Updater::onPackageData()
{
    const QByteArray data = _reply->readAll();
    _received += data.size();
    // Tested before writing, so the file never grows past the announced size.
    if (_received > _offered.size) {
        _writeError = u"The update package is larger than its descriptor says (%1 bytes)"_s.arg(
            _offered.size);
        // The abort can run onPackageFinished() before it returns, which frees _file and _hash;
        // nothing may touch them afterwards.
        _reply->abort();
        return;
    }
    if (_file->write(data) != data.size()) {
        _writeError =
            u"Cannot write the update to %1: %2"_s.arg(_file->fileName(), _file->errorString());
        _reply->abort();
        return;
    }
    _hash->addData(data);
    emit downloadProgress(_received, _offered.size);
    if (_progress)
        _progress->setProgress(_received, _offered.size, progressText());
}

void Updater::onPackageFinished()
{
    if (!_reply)
        return; // already ended (an abort from onPackageData)
    // Takes bytes that no readyRead delivered. If they fail, onPackageData() leaves the reason in
    // _writeError for the test below.
    if (_writeError.isEmpty() && _reply->bytesAvailable() > 0)
        onPackageData();
    // Taking the pointer keeps fail() from aborting this reply again; deleteLater leaves it
    // readable for the checks below.
    QNetworkReply* reply = std::exchange(_reply, nullptr);
    if (!reply)
        return;
    reply->disconnect(this);
    reply->deleteLater();
    _progress.reset(); // the install or the error dialog follows
    // Goes before the reply's error, which after our own abort would hide the real reason.
    if (!_writeError.isEmpty())
        return fail(_writeError);
    if (reply->error() != QNetworkReply::NoError ||
        !reply->property("refusedRedirect").toString().isEmpty())
        return fail(replyError(reply, u"update package"_s));
    // Writes are buffered, so a full disk may show up only here.
    if (!_file->flush())
        return fail(
            u"Cannot write the update to %1: %2"_s.arg(_file->fileName(), _file->errorString()));
    // Only too few bytes can get here, as a surplus has already set _writeError.
    if (_received != _offered.size)
        return fail(
            u"The update package is incomplete: %1 of %2 bytes arrived"_s.arg(_received).arg(
                _offered.size));
    if (_hash->result() != _offered.sha256)
        return fail(u"The update package's SHA-256 does not match its descriptor"_s);
    verifyAndOfferInstall();
}

bool Updater::verifiedSignature(QString* error)
{
    // Reopening puts the position back to the start, so the signature is checked over the whole
    // file as stored.
    _file->close();
    if (!_file->open(QIODevice::ReadOnly)) {
        *error = u"Cannot read the update back from %1: %2"_s.arg(_file->fileName(),
                                                                  _file->errorString());
        return false;
    }
    if (!UpdateSignature::verify(*_file, _offered.signature, _keys)) {
        *error = u"The update package's signature is not valid: it was not made by the "
                 u"publisher, so it is not installed"_s;
        return false;
    }
    _file->close();
    // QFile::rename does not overwrite, so a package left from an earlier run would make it fail.
    QFile::remove(packagePath());
    if (!_file->rename(packagePath())) {
        *error = u"Cannot keep the update at %1: %2"_s.arg(packagePath(), _file->errorString());
        return false;
    }
    return true;
}

void Updater::verifyAndOfferInstall()
{
    QString error;
    if (!verifiedSignature(&error))
        return fail(error);
    // Lets go of the file without deleting it. From here dropDownload() no longer covers the
    // package, and each later path removes it by packagePath().
    _file.reset();
    _hash.reset();
    setState(State::Ready);
    _dialogs.show({TITLE_READY,
                   u"Version %1 was downloaded and checked. Install it now? The program ends "
                   u"and starts again."_s.arg(_offered.version.toString()),
                   {INSTALL_NOW, LATER}},
                  this, [this](const QString& button) {
                      if (_state != State::Ready)
                          return;
                      if (button == INSTALL_NOW)
                          return install();
                      QFile::remove(packagePath());
                      setState(State::Idle);
                  });
}

void Updater::install()
{
    setState(State::Installing);
    emit beforeInstall();
    _installer.install(packagePath(), this, [this](bool ok, const QString& error) {
        if (_state != State::Installing)
            return; // cancelled meanwhile
        QFile::remove(packagePath());
        if (!ok)
            return fail(u"The update could not be installed: "_s + error);
        // Idle is set first, since relaunch may end the program.
        setState(State::Idle);
        if (_settings.relaunch)
            _settings.relaunch();
    });
}

// The text may be a reference to _writeError, so dropDownload() must not clear that member.
void Updater::fail(const QString& text)
{
    dropDownload();
    setState(State::Idle);
    _dialogs.show({TITLE_FAILED, text, {OK}}, this, {});
}

// Can be called in any state, as each part is skipped when absent. _reply may also be the
// descriptor's, so cancel() stops a running check this way.
void Updater::dropDownload()
{
    _progress.reset();
    if (_reply) {
        QNetworkReply* reply = std::exchange(_reply, nullptr);
        // Must precede abort(), whose finished signal would otherwise run our handlers in the
        // middle of the cleanup.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (_file) {
        _file->close();
        _file->remove();
        _file.reset();
    }
    _hash.reset();
}

void Updater::cancel()
{
    // Answers to dialogs of before now find another state and do nothing; the replies are
    // dropped.
    dropDownload();
    // Needs the old state, so it stands before the return to Idle.
    if (_state == State::Ready)
        QFile::remove(packagePath());
    _daily.reset();
    _initialized = false;
    _initializing = false;
    _manual = false;
    setState(State::Idle);
}
