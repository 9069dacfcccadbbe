/*
 * Turns the API client's event-driven replies into blocking calls and chains three of them into a
 * signed-in account. The login reply gives the user, whose OwnedBy() finds the owner, whose Region
 * property finds the region. Each find takes its key from the reply before it, so the order is
 * fixed.
 */
#include "SandboxSignIn.h"

#include "shared/net/APIClient.h"
#include "shared/net/ORVRegion.h"

#include <QJsonObject>
#include <QObject>
#include <QTest>

QJsonValue askApiClient(const QString& type, const std::function<APIRequestHandle()>& send,
                        int timeoutMs)
{
    QJsonValue answer;
    bool answered = false;
    APIRequestHandle handle = 0;
    QObject context;
    APIClient::getInstance().addEventListener(type, &context, [&](const Event& event) {
        const auto* e = event.as<APIClientEvent>();
        // Both finds in signIn() wait for the same event type, so the handle tells whose answer
        // this is.
        if (e && e->request() == handle) {
            answer = e->objData();
            answered = true;
        }
    });
    // Listening starts before sending; the handle to match is known only once send() returns.
    handle = send();
    // qWaitFor() keeps processing events while it waits, which lets the reply come in.
    if (!QTest::qWaitFor([&] { return answered; }, timeoutMs))
        return {};
    return answer;
}

SandboxSignIn SandboxSignIn::signIn(const QString& name, const QString& password)
{
    APIClient& api = APIClient::getInstance();
    const QJsonObject login = askApiClient(APIClientEvent::LOGIN_COMPLETED, [&] {
                                  return api.login(name, password);
                              }).toObject();
    SandboxSignIn account;
    account.user = std::make_shared<ORVUser>(login.value(QStringLiteral("User")).toObject());
    const QJsonObject owner =
        askApiClient(APIClientEvent::FIND_COMPLETED, [&] {
            return api.findOne(QStringLiteral("user"), account.user->OwnedBy());
        }).toObject();
    account.client = std::make_shared<ORVClient>(owner);
    account.user->setClient(account.client);
    const QString regionId = owner.value(QStringLiteral("Properties"))
                                 .toObject()
                                 .value(QStringLiteral("Region"))
                                 .toString();
    const QJsonObject region = askApiClient(APIClientEvent::FIND_COMPLETED, [&] {
                                   return api.findOne(QStringLiteral("region"), regionId);
                               }).toObject();
    account.client->setRegion(std::make_shared<ORVRegion>(region));
    return account;
}
