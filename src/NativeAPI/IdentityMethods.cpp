// The driver's identity and its last error, as 1C methods.
#include "Balvenor.h"
#include "TextConversion.h"

variant_t Balvenor::getVersion() { return wideToUtf8(Version); }

variant_t Balvenor::getInterfaceRevision() { return Revision; }

// The code goes out bit for bit as a signed integer: codes above
// 2147483647 arrive as negative numbers. Nothing is reset.
variant_t Balvenor::getLastError(variant_t& description) {
    description = wideToUtf8(LastErrorText);
    return static_cast<int32_t>(LastErrorCode);
}
