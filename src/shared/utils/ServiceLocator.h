#pragma once

#include "ProgrammingError.h"

#include <QString>

#include <type_traits>
#include <typeindex>
#include <typeinfo>

// The one registry through which the shell hands its services to the screens: a type (an
// interface or a class, compared by identity) maps to at most one instance. Instances are
// not owned; whoever adds one removes it before destroying it.
//
//     ServiceLocator::addService<IReceiverConnection>(connection.get());
//     auto* connection = ServiceLocator::getService<IReceiverConnection>();
class ServiceLocator
{
public:
    ServiceLocator() = delete;

    // Raises ProgrammingError, registering nothing, when the instance is not a T (null
    // included) or T already has an instance.
    template <typename T, typename U> static void addService(U* instance)
    {
        T* typed = nullptr;
        if constexpr (std::is_convertible_v<U*, T*>)
            typed = instance;
        else if constexpr (std::is_polymorphic_v<U> && std::is_polymorphic_v<T>)
            typed = dynamic_cast<T*>(instance);
        add(typeid(T), typed, instance ? instanceText(*instance) : QStringLiteral("null"));
    }

    // Nothing happens when the type has no instance.
    template <typename T> static void removeService() { remove(typeid(T)); }

    // The instance registered under T, or null.
    template <typename T> static T* getService() { return static_cast<T*>(get(typeid(T))); }

    // The text form of a type: its class name.
    static QString typeName(const std::type_info& type) { return typeName(std::type_index(type)); }
    static QString typeName(std::type_index type);

private:
    // The text form of an instance: the class name of what it really is.
    template <typename U> static QString instanceText(const U& instance)
    {
        return typeName(typeid(instance));
    }

    static void add(std::type_index type, void* instance, const QString& instanceText);
    static void remove(std::type_index type);
    static void* get(std::type_index type);
};
