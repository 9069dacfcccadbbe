/*
 * Looks fields up by a case-sensitive scan in the order sent: with a=1&a=2, field gives 1 and
 * fieldNames lists a twice.
 */
#include "WebApiRequest.h"

bool WebApiRequest::hasField(const QString& name) const
{
    for (const auto& pair : fields) {
        if (pair.first == name)
            return true;
    }
    return false;
}

QString WebApiRequest::field(const QString& name) const
{
    for (const auto& pair : fields) {
        if (pair.first == name)
            return pair.second;
    }
    return {};
}

QStringList WebApiRequest::fieldNames() const
{
    QStringList names;
    for (const auto& pair : fields)
        names << pair.first;
    return names;
}
