/*
 * Decides whether two values are equal for the registry, which drops a write that would change
 * nothing. isSameValue() handles numbers and containers itself and recurses through the two list
 * helpers, so the loose comparison of numbers holds at every depth those containers reach.
 */
#include "SharedValue.h"

#include <algorithm>

namespace {

bool sameValues(const QList<SharedValue>& a, const QList<SharedValue>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), isSameValue);
}

bool sameMembers(const QList<AmfMember>& a, const QList<AmfMember>& b)
{
    // Without the size check {x: 1} would match {x: 1, y: 2}, because only the members of the
    // first list are looked up in the second.
    if (a.size() != b.size())
        return false;
    return std::all_of(a.cbegin(), a.cend(), [&b](const AmfMember& member) {
        const auto match = std::find_if(b.cbegin(), b.cend(), [&member](const AmfMember& other) {
            return other.first == member.first;
        });
        return match != b.cend() && isSameValue(member.second, match->second);
    });
}

} // namespace

bool isSameValue(const SharedValue& a, const SharedValue& b)
{
    // This must come before the type check, since an integer and a double have different types and
    // would be told apart there.
    if (a.isNumber() && b.isNumber())
        return a.asNumber() == b.asNumber();
    if (a.type() != b.type())
        return false;
    if (a.identity() && a.identity() == b.identity())
        return true;
    if (a.isArray()) {
        const AmfArray& x = a.asArray();
        const AmfArray& y = b.asArray();
        return sameValues(x.dense, y.dense) && sameMembers(x.associative, y.associative);
    }
    if (a.isObject()) {
        const AmfObject& x = a.asObject();
        const AmfObject& y = b.asObject();
        // Sealed values are compared by position, which is meaningful because equal traits are
        // required first; dynamic members are matched by name.
        return x.traits == y.traits && sameValues(x.sealedValues, y.sealedValues) &&
               sameMembers(x.dynamicMembers, y.dynamicMembers) &&
               isSameValue(x.externalValue, y.externalValue);
    }
    if (a.type() == AmfValue::Type::VectorObject) {
        const AmfObjectVector& x = a.asVectorObject();
        const AmfObjectVector& y = b.asVectorObject();
        return x.typeName == y.typeName && x.fixed == y.fixed && sameValues(x.values, y.values);
    }
    if (a.type() == AmfValue::Type::Dictionary) {
        const auto& x = a.asDictionary();
        const auto& y = b.asDictionary();
        // Entries are compared pair by pair in stored order, so the same entries in another order
        // count as a different dictionary.
        return x.weakKeys == y.weakKeys &&
               std::equal(x.entries.cbegin(), x.entries.cend(), y.entries.cbegin(),
                          y.entries.cend(), [](const auto& e, const auto& f) {
                              return isSameValue(e.first, f.first) &&
                                     isSameValue(e.second, f.second);
                          });
    }
    return a == b;
}
