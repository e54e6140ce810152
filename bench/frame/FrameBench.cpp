// FindMethod over the driver's method table and a whole CallAsFunc of a
// cheap method, through the slots of the loaded add-in library.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "PlatformHarness.h"

namespace {

harness::Library& library() {
    static harness::Library loaded;
    return loaded;
}

struct Lookup {
    const char16_t* name;
    int32_t expected;
};

// The first entry, the last one, a Russian name near the end, and misses
// that share a long prefix with the last names, so every entry is compared.
const Lookup kLookups[] = {
    {u"GetVersion", 0},
    {u"SlipTable", 26},
    {u"ОплатитьПлатежнойКартойCВыдачейНаличных", 25},
    {u"SlipTableX", -1},
    {u"ОплатитьПлатежнойКартойСВыдачейНаличных", -1},  // Cyrillic С
};

void FindMethod(benchmark::State& state) {
    const Lookup& lookup = kLookups[state.range(0)];
    harness::Session session(library());
    const WCHAR_T* name = reinterpret_cast<const WCHAR_T*>(lookup.name);
    if (session.ext().GetNMethods() != 27 || session.ext().FindMethod(name) != lookup.expected) {
        state.SkipWithError("FindMethod answers something else");
        return;
    }
    state.SetLabel(harness::toUtf8(lookup.name));
    for (auto _ : state)
        benchmark::DoNotOptimize(session.ext().FindMethod(name));
}
BENCHMARK(FindMethod)->DenseRange(0, 4);

// Finding the method, calling it, the driver's text into a platform block
// and the previous result's block given back.
void CallGetVersion(benchmark::State& state) {
    harness::Session session(library());
    auto none = session.values();
    if (!session.call(u"GetVersion", none) || harness::textOf(session.result) != "6.0.7") {
        state.SkipWithError("GetVersion answers something else");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(session.call(u"GetVersion", none));
}
BENCHMARK(CallGetVersion);

}  // namespace

BENCHMARK_MAIN();
