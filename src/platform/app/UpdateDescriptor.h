#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVersionNumber>

#include <optional>

// What the content-delivery host says about the newest version:
//   <update>
//     <version>1.2.0</version>
//     <url>https://.../tessavo_1.2.0_amd64.deb</url>
//     <size>bytes</size>
//     <sha256>64 hex digits</sha256>
//     <signature>base64 of the package's Ed25519ph signature (libsodium crypto_sign)</signature>
//     <notes>release notes, plain text</notes>
//   </update>
struct UpdateDescriptor
{
    // No package larger than this is fetched, whatever the descriptor says.
    static constexpr qint64 MAX_PACKAGE_SIZE = 512ll * 1024 * 1024;
    static constexpr qsizetype MAX_DESCRIPTOR_SIZE = 64 * 1024;

    QVersionNumber version;
    QUrl url;
    qint64 size = 0;
    QByteArray sha256;    // 32 bytes
    QByteArray signature; // 64 bytes
    QString notes;

    // None, with the reason, for anything but a complete, well-formed descriptor.
    static std::optional<UpdateDescriptor> parse(const QByteArray& xml, QString* error);
    QByteArray toXml() const;

    // "1.2.0": digits and dots only, no suffix.
    static std::optional<QVersionNumber> parseVersion(const QString& text);
};
