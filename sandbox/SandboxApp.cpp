/*
 * Builds a local media and web service on a loopback address, with reporters that join it, and
 * takes it down again. The start method loads the seed accounts, then either makes reporters for
 * another sandbox's media server and returns, or brings up folders, media server, web API, content
 * host, reporters, playback controller, console and control port in that order, since later parts
 * need ports, files or pointers from earlier ones. Event lines from the parts meet in say, which
 * feeds the output callback and the control port's clients. The stop method removes the parts that
 * use others before it closes the servers.
 */
#include "SandboxApp.h"
#include "content/SandboxContentHost.h"

#include "control/ControlPort.h"
#include "control/PlaybackController.h"
#include "control/SandboxConsole.h"
#include "reporters/SimulatedReporter.h"
#include "server/PendrakeApplication.h"
#include "server/RecordingsApplication.h"
#include "server/RtmpServer.h"
#include "webapi/SandboxWebApi.h"

#include "platform/app/AppSettings.h"
#include "platform/app/ApplicationVersion.h"
#include "platform/rtmp/RtmpFactory.h"
#include "shared/net/ChannelProtocol.h"

#include <QDir>
#include <QHostAddress>
#include <QSaveFile>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

// Owner-only access, because the files saved with it carry the receivers' passwords.
constexpr auto PRIVATE_FILE = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// QSaveFile fills a temporary file and commit renames it over path, so a failed write leaves an
// earlier file as it was. The error pointer may be null here, unlike in prepareFolders and
// makeReporters.
bool saveText(const QString& path, const QString& text, QString* error)
{
    QSaveFile file(path);
    // The chain stops at its first failure. Permissions are narrowed before the write, so the
    // temporary file already has them when the passwords go in.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text) || !file.setPermissions(PRIVATE_FILE) ||
        file.write(text.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = u"cannot write %1: %2"_s.arg(path, file.errorString());
        return false;
    }
    return true;
}

// A short chime as a 16-bit WAV file, so a fresh sandbox has a recording to play.
bool writeChime(const QString& path)
{
    constexpr int rate = 44100;
    constexpr int samples = rate * 3;
    // Left unfilled because the loop writes both bytes of each of the 132300 samples, 264600 bytes
    // in all.
    QByteArray data(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) {
        const double t = double(i) / rate;
        // Falls from 1 to about 0.03 at three seconds, as exp(-3.6) is 0.027, so the tone has
        // nearly died away where the file ends.
        const double envelope = std::exp(-1.2 * t);
        // The two sines add up to at most 1.5 in size, so dividing by 1.5 and halving keeps value
        // within 0.5. Scaled by 32767 it stays below 16384 and fits a qint16.
        const double value = 0.5 * envelope *
                             (std::sin(2 * std::numbers::pi * 660 * t) +
                              0.5 * std::sin(2 * std::numbers::pi * 990 * t)) /
                             1.5;
        qToLittleEndian<qint16>(qint16(std::lround(value * 32767)), data.data() + i * 2);
    }
    QByteArray wav;
    // WAV numbers are little-endian on every host, so they are converted instead of copied from
    // memory.
    auto u32 = [&wav](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&wav](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    wav.append("RIFF");
    // RIFF counts only the bytes after this field: the 44-byte header less its first 8, plus the
    // samples, here 36 + 264600 = 264636.
    u32(36 + quint32(data.size()));
    wav.append("WAVEfmt ");
    // Length of the six format fields that follow: 2 + 2 + 4 + 4 + 2 + 2 bytes.
    u32(16);
    u16(1);        // PCM
    u16(1);        // mono
    u32(rate);     // sample rate
    u32(rate * 2); // bytes per second
    u16(2);        // block align
    u16(16);       // bits
    wav.append("data");
    u32(quint32(data.size()));
    wav.append(data);
    QSaveFile file(path);
    // A short write counts as a failure and skips commit, so no partial chime appears at path.
    return file.open(QIODevice::WriteOnly) && file.write(wav) == wav.size() && file.commit();
}

} // namespace

// Stores its arguments and nothing more; listening and file writing wait for start. The clock is
// held by reference and must outlive this object.
SandboxApp::SandboxApp(Clock& clock, SandboxOptions options, Output output)
    : _clock(clock), _options(std::move(options)), _output(std::move(output))
{
}

// Runs the ordered teardown while the members still exist, also after a start that failed halfway.
SandboxApp::~SandboxApp()
{
    stop();
}

// Returns false at the first step that fails, with the reason in error unless that is null. It
// takes nothing down then: the parts built so far stay until stop or the destructor.
bool SandboxApp::start(QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    // QHostAddress parses numeric addresses and looks up no names, so "localhost" is refused here
    // just like 0.0.0.0.
    if (!QHostAddress(_options.address).isLoopback())
        return fail(
            u"the sandbox serves on loopback addresses only, not %1"_s.arg(_options.address));
    // The helpers write their reason into this local string, so they get a valid pointer even when
    // the caller passed null.
    QString problem;
    const std::optional<SandboxAccounts> accounts =
        SandboxAccounts::load(_options.seedFile, &problem);
    if (!accounts)
        return fail(problem);
    _accounts = *accounts;
    // Reporters-only mode returns from this branch before any folder or server is made; only the
    // factory and the reporters exist afterwards.
    if (!_options.reportersOf.isEmpty()) {
        const QString host = QUrl(_options.reportersOf).host();
        if (!QHostAddress(host).isLoopback())
            return fail(u"the sandbox's reporters join loopback addresses only, not %1"_s.arg(
                _options.reportersOf));
        if (!makeReporters(_options.reportersOf, &problem))
            return fail(problem);
        if (_options.reportersJoin)
            for (const auto& reporter : _reporters)
                reporter->join();
        return true;
    }
    // Has to follow the loading of the accounts, because the recordings folder contains a
    // subfolder named by the client Id.
    if (!prepareFolders(&problem))
        return fail(problem);

    const auto log = [this](const QString& line) { say(line); };
    _pendrake = std::make_unique<PendrakeApplication>(log);
    _recordings = std::make_unique<RecordingsApplication>(_recordingsFolder, _clock,
                                                          _options.recordingsIdleTimeoutMs, log);
    _server = std::make_unique<RtmpServer>(_clock, log);
    // Both applications are added before listen, so they are in place when the first client can
    // connect.
    _server->addApplication(_pendrake.get());
    _server->addApplication(_recordings.get());
    if (!_server->listen(_options.address, _options.rtmpPort, &problem)) {
        _mediaAddressInUse = _server->addressInUse();
        // The receiver finds the media server on port 1935 of the region host, so another
        // loopback address is the way out, not another port.
        const QString hint =
            _mediaAddressInUse
                ? u"another sandbox or RTMP server has it; serve on another loopback address "
                  u"with --address, e.g. --address 127.0.0.2"_s
                : u"--address and --port choose another"_s;
        return fail(u"media server: cannot listen on %1:%2: %3 (%4)"_s.arg(_options.address)
                        .arg(_options.rtmpPort)
                        .arg(problem, hint));
    }

    _webApi = std::make_unique<SandboxWebApi>();
    // Kept in the profile: a receiver that is running comes back after a restart.
    const QString webApiFolder = QDir(_options.profileFolder).filePath(u"webapi"_s);
    _webApi->setCertificateFolder(webApiFolder);
    _webApi->setTokenFile(QDir(webApiFolder).filePath(u"tokens.json"_s));
    // Set after listen, so that mediaHost can give the port the server really has.
    _webApi->setMediaHost(mediaHost());
    if (!_webApi->start(QHostAddress(_options.address), _options.webApiPort, _options.seedFile))
        return fail(u"web API: "_s + _webApi->errorString() +
                    u" (--web-port chooses another; 0 takes a free one)"_s);
    // Offers this build's own version, so a receiver sees no update until one is published.
    _content = std::make_unique<SandboxContentHost>();
    _content->setPictureOwner(
        [this](const QString& fileName) { return _webApi->userNameWithImage(fileName); });
    // Comes after the web API's start because it serves with that server's TLS files.
    if (!_content->start(QHostAddress(_options.address), _options.contentPort, _webApi->tlsFiles(),
                         QDir(_options.profileFolder).filePath(u"content"_s),
                         ApplicationVersion::text(), &problem))
        return fail(u"content host: "_s + problem);

    // Reporters and playback controller get the same URL and so meet in one application. The call
    // to makeReporters also creates the factory that the controller is given, so it must come
    // first.
    const QString control = rtmpUrl(ChannelProtocol::CONTROL_APPLICATION);
    if (!makeReporters(control, &problem))
        return fail(problem);
    _playback =
        std::make_unique<PlaybackController>(control, _accounts.clientId, _clock, *_factory, log);

    SandboxConsole::Parts parts;
    // The console gets plain pointers and owns none of the parts, so the list must be complete
    // here and stop must drop the console before the reporters.
    for (const auto& reporter : _reporters)
        parts.reporters << reporter.get();
    parts.playback = _playback.get();
    parts.webApi = _webApi.get();
    parts.serverStatus = [this] {
        return QStringList{u"media server: %1 clients; %2 audio messages dropped for players "
                           u"that fell behind"_s.arg(_server->clientCount())
                               .arg(_server->droppedAudio())} +
               _pendrake->statusLines();
    };
    parts.refuseStream = [this](const QString& name, bool refuse) {
        if (refuse)
            _pendrake->streams().refuse(name);
        else
            _pendrake->streams().allow(name);
    };
    parts.announceNoReceiver = [this] { return _pendrake->announceNoReceiver(_accounts.clientId); };
    parts.update = [this](const QStringList& words) { return _content->execute(words); };
    // Looks up the handler when the command arrives, so setQuitHandler may be called after start.
    // Without a handler the command does nothing.
    parts.quit = [this] {
        if (_quit)
            _quit();
    };
    _console = std::make_unique<SandboxConsole>(parts);
    if (_options.controlPortEnabled) {
        // Passes each line on to _console, which is therefore built first and removed after the
        // port.
        _controlPort = std::make_unique<ControlPort>(
            [this](const QString& line) { return _console->execute(line); });
        if (!_controlPort->listen(_options.address, _options.controlPort, &problem))
            return fail(u"control port: cannot listen on %1:%2: %3 (--control-port chooses "
                        u"another; 0 takes a free one, off serves none)"_s.arg(_options.address)
                            .arg(_options.controlPort)
                            .arg(problem));
    }

    // The settings file names the ports of the web API, content host and control port, so it can
    // be written only once they have been started.
    if (!writeAccountsFile(&problem) || (!_options.writeConfig.isEmpty() && !writeConfig(&problem)))
        return fail(problem);

    // Playback and reporters connect last, so a failure in any step above leaves no reporter
    // joined.
    _playback->start();
    if (_options.reportersJoin)
        for (const auto& reporter : _reporters)
            reporter->join();
    return true;
}

// Makes the factory first, as the reporters are built with a reference to it. The error pointer
// must not be null. On failure the reporters made so far stay in the list.
bool SandboxApp::makeReporters(const QString& control, QString* error)
{
    _factory = std::make_unique<RtmpFactory>(_clock);
    const int seedCount = int(_accounts.reporters.size());
    // Turns the number, counted from 1, into an index and keeps it within the list. With 5
    // accounts, number 4 gives index 3, and number 9 is clamped to 6 and gives index 5, which
    // leaves no reporters.
    const int first = std::clamp(_options.firstReporter, 1, seedCount + 1) - 1;
    // A negative request takes all that remain. With 5 accounts and index 3, a request for 3 gives
    // 2, the accounts at indexes 3 and 4.
    const int count = _options.reporters < 0 ? seedCount - first
                                             : std::min<int>(_options.reporters, seedCount - first);
    // Too few accounts is reported but isn't an error; the sandbox goes on with those it has.
    if (_options.reporters > count)
        say(u"the seed has %1 reporter accounts from number %2; %3 asked for"_s.arg(count)
                .arg(first + 1)
                .arg(_options.reporters));
    const auto log = [this](const QString& line) { say(line); };
    for (int i = first; i < first + count; ++i) {
        const ReporterProfile& profile = _accounts.reporters.at(i);
        auto tone = std::make_unique<ToneSource>(_clock, profile.pitchHz, _options.codec);
        // Checked before the reporter is built, since the tone source is moved into it and its
        // error text is needed here.
        if (!tone->isUsable()) {
            *error = u"reporter tone: "_s + tone->error();
            return false;
        }
        _reporters.push_back(std::make_unique<SimulatedReporter>(profile, control, _clock,
                                                                 *_factory, std::move(tone), log));
        // Done before anyone joins, so the stream starts out silent.
        if (_options.reportersSilent)
            _reporters.back()->setSilent(true);
    }
    return true;
}

// Order matters: the control port calls the console, and the console points at the playback
// controller and reporters. The reporters go while the media server is still open. The server
// objects themselves are closed but kept until destruction. Null checks cover a start that failed
// early.
void SandboxApp::stop()
{
    _controlPort.reset();
    _console.reset();
    _playback.reset();
    _reporters.clear();
    if (_server)
        _server->close();
    if (_content)
        _content->stop();
    if (_webApi)
        _webApi->stop();
}

QStringList SandboxApp::summary() const
{
    if (!_options.reportersOf.isEmpty()) {
        QStringList lines{u"Tessavo sandbox reporters, joining %1"_s.arg(_options.reportersOf)};
        for (const auto& reporter : _reporters)
            lines << u"  reporter %1: %2 (id %3)"_s.arg(reporter->profile().number)
                         .arg(reporter->profile().name, reporter->profile().userId);
        return lines;
    }
    QStringList lines{u"Tessavo sandbox"_s,
                      u"  web API:       %1  (trust the CA in %2)"_s.arg(webApiUrl(), caFile()),
                      u"  media server:  %1"_s.arg(rtmpUrl(ChannelProtocol::CONTROL_APPLICATION)),
                      u"  recordings:    %1  (files in %2/<clientId>/<name>.<ext>)"_s.arg(
                          rtmpUrl(ChannelProtocol::RECORDINGS_APPLICATION), _recordingsFolder),
                      u"  region host:   %1, client %2"_s.arg(mediaHost(), _accounts.clientId)};
    if (_content)
        lines << u"  content host:  %1  (pictures, updates; signing key in %2)"_s.arg(
            _content->baseUrl().toString(), _content->publicKeyFile());
    if (_controlPort)
        lines << u"  control port:  %1:%2  (one command per line; try \"help\")"_s
                     .arg(_options.address)
                     .arg(_controlPort->port());
    // Shows the user names alone and points to the accounts file, so the passwords stay out of
    // printed output.
    QStringList logins;
    for (const SandboxAccounts::Login& login : _accounts.receivers)
        logins << login.userName + (login.primary ? u" (primary)"_s : QString());
    lines << u"  receiver logins: %1; passwords in %2"_s.arg(logins.join(u", "_s), _accountsFile);
    if (!_options.writeConfig.isEmpty())
        lines << u"  receiver settings written to %1"_s.arg(_options.writeConfig);
    for (const auto& reporter : _reporters) {
        const ReporterProfile& p = reporter->profile();
        lines << u"  reporter %1: %2 (id %3), %4 Hz, %5"_s.arg(p.number)
                     .arg(p.name, p.userId)
                     .arg(p.pitchHz)
                     .arg(ToneSource::codecName(_options.codec));
    }
    return lines;
}

// The console exists only between a full start and stop; otherwise the answer is an error line.
QStringList SandboxApp::execute(const QString& line)
{
    return _console ? _console->execute(line) : QStringList{u"error: not started"_s};
}

QString SandboxApp::rtmpUrl(const QString& application) const
{
    return u"rtmp://"_s + mediaHost() + u'/' + application;
}

QString SandboxApp::webApiUrl() const
{
    return _webApi ? _webApi->baseUrl().toString() : QString();
}

QString SandboxApp::caFile() const
{
    return _webApi ? _webApi->caCertificateFile() : QString();
}

// Gives 0 when the control port is disabled or not yet built, and writeConfig writes that 0 as it
// is.
quint16 SandboxApp::controlPort() const
{
    return _controlPort ? _controlPort->port() : 0;
}

// Lines logged before the control port exists, or once stop has begun to remove it, go to the
// output callback alone.
void SandboxApp::say(const QString& line) const
{
    if (_output)
        _output(line);
    if (_controlPort)
        _controlPort->broadcast(line);
}

// Settles the paths that later steps use. The error pointer must not be null.
bool SandboxApp::prepareFolders(QString* error)
{
    if (_options.profileFolder.isEmpty() || !QDir().mkpath(_options.profileFolder)) {
        *error = u"cannot use the profile folder \"%1\""_s.arg(_options.profileFolder);
        return false;
    }
    // The receiver resolves the paths it is given against its own folder, not ours.
    _options.profileFolder = QDir(_options.profileFolder).absolutePath();
    _recordingsFolder = _options.recordingsFolder.isEmpty()
                            ? QDir(_options.profileFolder).filePath(u"recordings"_s)
                            : _options.recordingsFolder;
    const QString clientFolder = QDir(_recordingsFolder).filePath(_accounts.clientId);
    if (!QDir().mkpath(clientFolder)) {
        *error = u"cannot make the recordings folder %1"_s.arg(clientFolder);
        return false;
    }
    const QString chime = QDir(clientFolder).filePath(u"chime.wav"_s);
    // Only an empty client folder gets the chime, so existing recordings are left alone. A failed
    // write is merely reported, as the sandbox can run without the sample.
    if (QDir(clientFolder).isEmpty() && !writeChime(chime))
        say(u"could not write the sample recording %1"_s.arg(chime));
    _accountsFile = QDir(_options.profileFolder).filePath(u"sandbox-accounts.txt"_s);
    return true;
}

bool SandboxApp::writeAccountsFile(QString* error) const
{
    QString text = u"# Receiver logins of this sandbox (its own fixture accounts).\n"_s;
    for (const SandboxAccounts::Login& login : _accounts.receivers)
        text += u"%1\t%2\t%3%4\n"_s.arg(login.userName, login.password, login.name,
                                        login.primary ? u" (primary receiver)"_s : QString());
    return saveText(_accountsFile, text, error);
}

// Needs the content host, which it uses without a null check, so it may run only after that has
// started.
bool SandboxApp::writeConfig(QString* error) const
{
    // The receiver reads key=value lines; the accounts section is for people and tests.
    QString text = u"; Written by tessavo-sandbox for a receiver that uses it.\n"_s;
    text += u"%1=%2\n"_s.arg(AppSettings::API_BASE, webApiUrl());
    text += u"%1=%2\n"_s.arg(AppSettings::CA_FILE, caFile());
    text += u"%1=%2\n"_s.arg(AppSettings::RECORDINGS_HOST, mediaHost());
    text += u"%1=%2\n"_s.arg(AppSettings::CONTENT_BASE, _content->baseUrl().toString());
    // The sandbox's own signing key, trusted only by receivers that use this file.
    text += u"%1=%2\n"_s.arg(AppSettings::UPDATE_KEY_FILE, _content->publicKeyFile());
    text += u"\n[sandbox]\nregionHost=%1\nclientId=%2\ncontrolPort=%3\n"_s
                .arg(mediaHost(), _accounts.clientId)
                .arg(controlPort());
    text += u"\n[accounts]\n"_s;
    for (const SandboxAccounts::Login& login : _accounts.receivers)
        text += u"%1=%2\n"_s.arg(login.userName, login.password);
    return saveText(_options.writeConfig, text, error);
}

QString SandboxApp::mediaHost() const
{
    // Prefers the port the server reports and falls back to the requested one when there is no
    // server or it reports 0.
    const quint16 port = _server && _server->port() ? _server->port() : _options.rtmpPort;
    return port == 1935 ? _options.address : _options.address + u':' + QString::number(port);
}
