/*
 * Turns a settings group into the two ends of an exchange: the terminal as a Connection record and
 * the service as a ServiceAddress, with every wide text converted to UTF-8.
 */
#include "ServiceCall.h"

Connection connectionOf(const SettingsGroup& settings) {
    Connection connection;
    connection.DestinationAddress = wideToUtf8(settings.TerminalHost);
    connection.Port = settings.TerminalPort;
    connection.Worker = wideToUtf8(settings.RemoteWorker);
    return connection;
}

// Every exchange uses the driver's ServiceDeadlines, whatever the settings passed in.
ServiceReply Balvenor::callService(const SettingsGroup& settings,
                                   const char* target, std::string body) {
    ServiceAddress service;
    service.server = wideToUtf8(settings.Server);
    service.port = settings.Port;
    service.login = wideToUtf8(settings.Login);
    service.password = wideToUtf8(settings.Password);
    return exchangeWithService(service, target, std::move(body),
                               ServiceDeadlines);
}
