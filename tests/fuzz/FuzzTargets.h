// Fuzz targets over what the browser controls. Each takes one input and
// answers 0; a fault shows as a sanitizer report or as abort() with a
// message on the standard error. They carry no fuzzing engine of their
// own: Replay.cpp runs a corpus through one of them, LibFuzzerEntry.cpp
// hands one to libFuzzer (tools/fuzz.sh).
#pragma once

#include <cstddef>
#include <cstdint>

// The input is one value in every form the host converts: as message JSON
// through jsonToValue and back, as bytes through base64 and back, and as
// a tVariant (its first byte the type code, the rest what the component
// wrote: a type-code-12 value refers to one built from the rest of the
// bytes the same way) through valueToJson; a type-code-7 input's payload
// also gives a date object of six 32-bit fields (year, month, day, hour,
// minute, second, in that order, little-endian).
int fuzzValues(const uint8_t* data, std::size_t size);

// The input is a stream of native-messaging frames (a 4-byte little-endian
// length and the JSON text) that the host's own read loop reads and
// dispatches, after a fixed prologue run through the same loop:
//   hello                                   -> the service, "cls_id" 0
//   0: loadAddIn ["fuzz", "KorvanePOS"]      -> class key "fuzz.KorvanePOS"
//   0: createInstance ["fuzz.KorvanePOS"]    -> the driver instance, "cls_id" 1
//   1: callExt SetParameter "Server" "127.0.0.1", then "Port" = the port of
//      an in-process stand-in integration service
// with "query_id" 1 to 4 in that order. The next object made takes "cls_id"
// 2. Every input starts from a fresh host, so its identifiers are always
// these. Built with the test component in place of the add-in library,
// object 1 is that component, which has no SetParameter. Besides the
// sanitizers the target checks that no password a frame sets reaches the
// host's log.
int fuzzHostRequests(const uint8_t* data, std::size_t size);
