// Keeps the driver's password out of the host's log. Setting it is a call of
// the component method SetParameter (or its Russian twin) through the site's
// "callExt" with the setting name "Password": the value travels as the third
// element of "params" in the request and again in its callResult.
#pragma once

#include <string>

#include <json/value.h>

// What the log shows in place of a secret.
extern const char kMaskedValue[];

// What the log shows in place of a message whose masked entry could not be
// made (for lack of memory, mostly): a fixed line, never the message.
extern const char kUnloggedReceivedMessage[];
extern const char kUnloggedSentMessage[];

// Takes no memory, so it can be asked of any message, however large.
bool carriesPassword(const Json::Value& message) noexcept;

// The message as the log may show it: serialised, with the password masked.
// For a message that carriesPassword. The message is not copied: the
// password leaves it for the mask while it is written and is back in its
// place when this returns or throws.
std::string maskedLogEntry(Json::Value& message);
