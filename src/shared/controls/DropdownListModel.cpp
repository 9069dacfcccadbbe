/*
 * Passes the static drop-down manager's state to QML and hands the user's choice or dismissal back
 * to it. Nothing is cached: the manager's changed signal is forwarded, and QML then reads the
 * properties anew.
 */
#include "DropdownListModel.h"

#include "shared/utils/DropdownListManager.h"

#include <QQmlEngine>

using namespace Qt::Literals::StringLiterals;

DropdownListModel::DropdownListModel()
{
    connect(DropdownListManager::instance(), &DropdownListManager::changed, this,
            &DropdownListModel::changed);
}

DropdownListModel* DropdownListModel::create(QQmlEngine*, QJSEngine*)
{
    static DropdownListModel* one = new DropdownListModel;
    // Without C++ ownership the QML engine could delete the object that the static pointer still
    // names.
    QJSEngine::setObjectOwnership(one, QJSEngine::CppOwnership);
    return one;
}

bool DropdownListModel::open() const
{
    return DropdownListManager::isOpen();
}

QVariantList DropdownListModel::entries() const
{
    QVariantList list;
    // A copy taken at the time of the read, with enabled() evaluated per entry.
    for (const DropdownEntry& entry : DropdownListManager::entries())
        list.append(QVariantMap{{u"label"_s, entry.label}, {u"enabled"_s, entry.enabled()}});
    return list;
}

QObject* DropdownListModel::source() const
{
    return DropdownListManager::source();
}

bool DropdownListModel::choose(int index)
{
    return DropdownListManager::choose(index);
}

void DropdownListModel::dismiss()
{
    DropdownListManager::dismiss();
}
