// The check beyond the sanitizers of the host-requests target: a password
// the browser sets through the driver never reaches the host's log, neither
// in the request's own entry nor in the entries of what the host sends for
// it (the callResult, also when it travels in chunks).
#pragma once

#include <optional>
#include <string>

#include <json/value.h>

// The password a request sets: a callMethod of "callExt" whose method name,
// up to its first zero code unit (as far as the component compares names),
// is SetParameter or its Russian twin, with the key "Password" and a text
// value. None for any other request, and for a value the check cannot tell
// from the rest of the log (the empty text, the mask itself).
std::optional<std::string> passwordSetBy(const Json::Value& request);

// Aborts with a message when the log entries written while one frame was
// handled show the password that frame set. `requestText` is the frame's
// text as the host read it and `request` its parsed message; `logGrowth` is
// what the log gained meanwhile and `sentFrames` the frames sent meanwhile,
// as written (length prefix and text). The password may show legitimately
// where the request carries the same text elsewhere, so only occurrences
// beyond those count.
void checkPasswordKeptOut(int frameNumber, const std::string& password,
                          const std::string& requestText, const Json::Value& request,
                          const std::string& logGrowth, const std::string& sentFrames);
