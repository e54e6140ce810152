// Keeps the driver's password out of the host's log. Setting it is a call of
// the component method SetParameter (or its Russian twin) through the site's
// "callExt" with the setting name "Password": the value travels as the third
// element of "params" in the request and again in its callResult.
#pragma once

#include <string>

#include <json/value.h>

// What the log shows in place of a secret.
extern const char kMaskedValue[];

bool carriesPassword(const Json::Value& message);

// The message as the log may show it: serialised, with the password masked.
std::string maskedLogEntry(const Json::Value& message);
