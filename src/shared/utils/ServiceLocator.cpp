/*
 * Holds the type-to-instance map behind the header's templates, which turn T into a key and the
 * instance into an untyped pointer. Adding checks for null, then for a duplicate, and both errors
 * name the types in readable form. There is no locking here, so calls from several threads need
 * their own.
 */
#include "ServiceLocator.h"

#include <unordered_map>

#if defined(__GNUG__)
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

std::unordered_map<std::type_index, void*>& services()
{
    static std::unordered_map<std::type_index, void*> registry;
    return registry;
}

} // namespace

QString ServiceLocator::typeName(std::type_index type)
{
#if defined(__GNUG__)
    int status = 0;
    // The demangler allocates its result with malloc, so it is released with free, not delete.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && demangled)
        return QString::fromUtf8(demangled.get());
    return QString::fromUtf8(type.name());
#else
    QString name = QString::fromUtf8(type.name());
    // Here names may carry a keyword: "class Foo" becomes "Foo".
    for (const QString& prefix : {u"class "_s, u"struct "_s}) {
        if (name.startsWith(prefix))
            name.remove(0, prefix.size());
    }
    return name;
#endif
}

void ServiceLocator::add(std::type_index type, void* instance, const QString& instanceText)
{
    if (!instance)
        throw ProgrammingError(
            u"%1 is not a valid instance of %2"_s.arg(instanceText, typeName(type)));
    // try_emplace leaves an existing entry untouched, so the earlier instance stays registered
    // when this throws.
    auto [it, added] = services().try_emplace(type, instance);
    if (!added)
        throw ProgrammingError(
            u"A service of type %1 has already been defined; you must remove "
            "the previous instance before adding a new one"_s.arg(typeName(type)));
}

void ServiceLocator::remove(std::type_index type)
{
    services().erase(type);
}

void* ServiceLocator::get(std::type_index type)
{
    auto it = services().find(type);
    return it == services().end() ? nullptr : it->second;
}
