#pragma once

class QUrl;

// Where the product may send a password or a token: https anywhere, plain http only to this
// machine, where they cross no network in the clear.
namespace SafeWebAddress {

bool isSafe(const QUrl& url);

} // namespace SafeWebAddress
