/*
 * Turns the XML description of an update into typed fields and back. parse() first collects the
 * known elements as text, then checks and converts them one by one; the first failure ends it with
 * no descriptor and a reason. Only the form of the hash and signature is checked here, neither is
 * compared with a package.
 */
#include "UpdateDescriptor.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <map>

using namespace Qt::Literals::StringLiterals;

namespace {
const QString ROOT = u"update"_s;
const QStringList FIELDS{u"version"_s, u"url"_s,       u"size"_s,
                         u"sha256"_s,  u"signature"_s, u"notes"_s};
} // namespace

std::optional<QVersionNumber> UpdateDescriptor::parseVersion(const QString& text)
{
    // One to four numbers of at most nine digits, so each fits an int: 1.2.3 passes, 1.2-beta and
    // 1.2.3.4.5 do not.
    static const QRegularExpression form(u"^[0-9]{1,9}(\\.[0-9]{1,9}){0,3}$"_s);
    if (!form.match(text).hasMatch())
        return std::nullopt;
    return QVersionNumber::fromString(text);
}

std::optional<UpdateDescriptor> UpdateDescriptor::parse(const QByteArray& xml, QString* error)
{
    // Callers that do not want the reason may pass a null error.
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return std::nullopt;
    };
    if (xml.size() > MAX_DESCRIPTOR_SIZE)
        return fail(u"the update descriptor is larger than %1 bytes"_s.arg(MAX_DESCRIPTOR_SIZE));

    std::map<QString, QString> values;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != ROOT)
        return fail(reader.hasError()
                        ? u"the update descriptor is not XML: "_s + reader.errorString()
                        : u"the update descriptor is not an <update> element"_s);
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        const QString text = reader.readElementText(QXmlStreamReader::SkipChildElements);
        // emplace() keeps the first entry and returns false for a second, which is how a repeat
        // shows. Unknown elements are passed over.
        if (FIELDS.contains(name) && !values.emplace(name, text.trimmed()).second)
            return fail(u"the update descriptor has <%1> twice"_s.arg(name));
    }
    // The loop above stops at the end of the root element. Reading on to the end of the input
    // finds broken XML after it.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    if (reader.hasError())
        return fail(u"the update descriptor is not XML: "_s + reader.errorString());
    // operator[] adds an empty entry for a missing field, so a missing element and a blank one are
    // refused alike. Only notes may be empty.
    for (const QString& field : FIELDS)
        if (field != u"notes"_s && values[field].isEmpty())
            return fail(u"the update descriptor has no <%1>"_s.arg(field));

    UpdateDescriptor d;
    const std::optional<QVersionNumber> version = parseVersion(values[u"version"_s]);
    if (!version)
        return fail(u"the update descriptor's version \"%1\" is not a version number"_s.arg(
            values[u"version"_s].left(64)));
    d.version = *version;
    d.url = QUrl(values[u"url"_s], QUrl::StrictMode);
    if (!d.url.isValid() || d.url.host().isEmpty())
        return fail(u"the update descriptor's package address is not an address"_s);
    if (d.url.scheme() != u"https"_s)
        return fail(u"the update descriptor's package address is not https: %1"_s.arg(
            d.url.toDisplayString().left(256)));
    bool ok = false;
    d.size = values[u"size"_s].toLongLong(&ok);
    // ok is false for text that is no number and for one too large for 64 bits; zero and negative
    // sizes are refused separately.
    if (!ok || d.size <= 0 || d.size > MAX_PACKAGE_SIZE)
        return fail(u"the update descriptor's size \"%1\" is not a size up to %2 bytes"_s
                        .arg(values[u"size"_s].left(32))
                        .arg(MAX_PACKAGE_SIZE));
    static const QRegularExpression hex(u"^[0-9a-fA-F]{64}$"_s);
    if (!hex.match(values[u"sha256"_s]).hasMatch())
        return fail(u"the update descriptor's SHA-256 is not 64 hex digits"_s);
    // The pattern has ensured 64 hex digits, so this gives exactly 32 bytes; fromHex() alone would
    // skip invalid characters.
    d.sha256 = QByteArray::fromHex(values[u"sha256"_s].toLatin1());
    // Aborting on errors refuses stray characters that decoding would otherwise skip, including a
    // line break in the middle of the signature.
    const auto signature = QByteArray::fromBase64Encoding(values[u"signature"_s].toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != 64)
        return fail(u"the update descriptor's signature is not 64 bytes of base64"_s);
    d.signature = signature.decoded;
    d.notes = values[u"notes"_s];
    return d;
}

// Writes the fields without parse()'s checks, so a descriptor with an empty version or hash gives
// XML that parse() refuses.
QByteArray UpdateDescriptor::toXml() const
{
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(ROOT);
    writer.writeTextElement(u"version"_s, version.toString());
    // Fully encoded because parse() reads the address in strict mode, where a bare space is
    // invalid.
    writer.writeTextElement(u"url"_s, url.toString(QUrl::FullyEncoded));
    writer.writeTextElement(u"size"_s, QString::number(size));
    writer.writeTextElement(u"sha256"_s, QString::fromLatin1(sha256.toHex()));
    writer.writeTextElement(u"signature"_s, QString::fromLatin1(signature.toBase64()));
    writer.writeTextElement(u"notes"_s, notes);
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}
