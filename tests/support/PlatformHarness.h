// A test platform: loads the built add-in library the way 1C does (by path,
// through its five entry points) and talks to the component only through
// the interface slots. Its connection and memory manager record everything
// the component hands them.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "sdk/ComponentBase.h"

namespace harness {

std::u16string toWide(const std::string& utf8);
std::string toUtf8(const std::u16string& wide);
std::u16string wideOf(const WCHAR_T* text);

struct ErrorReport {
    uint16_t code;
    std::string source;
    std::string description;
    int32_t status;
};

class RecordingMemory : public IMemoryManager {
public:
    ~RecordingMemory() override;
    bool AllocMemory(void** block, uint32_t size) override;
    void FreeMemory(void** block) override;

    size_t live() const { return blocks_.size(); }
    bool owns(const void* block) const { return blocks_.count(const_cast<void*>(block)) != 0; }
    size_t allocations = 0;
    size_t frees = 0;
    // Answers false to every AllocMemory while set.
    bool refuse = false;
    // Frees of blocks this manager never handed out, or handed out twice.
    std::vector<const void*> badFrees;
    // Blocks given back, in order.
    std::vector<const void*> freed;

private:
    std::set<void*> blocks_;
};

class RecordingConnection : public IAddInDefBaseEx {
public:
    bool AddError(unsigned short code, const WCHAR_T* source,
                  const WCHAR_T* description, int32_t status) override;
    bool Read(WCHAR_T*, tVariant*, int32_t*, WCHAR_T**) override;
    bool Write(WCHAR_T*, tVariant*) override;
    bool RegisterProfileAs(WCHAR_T*) override;
    bool SetEventBufferDepth(int32_t) override;
    int32_t GetEventBufferDepth() override;
    bool ExternalEvent(WCHAR_T*, WCHAR_T*, WCHAR_T*) override;
    void CleanEventBuffer() override;
    bool SetStatusLine(WCHAR_T*) override;
    void ResetStatusLine() override;
    IInterface* GetInterface(int32_t) override;

    std::vector<ErrorReport> errors;
    // Names of the other slots the component called.
    std::vector<std::string> otherCalls;
};

class Library {
public:
    explicit Library(const std::string& path = KORVANE_LIBRARY_PATH);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    GetClassObjectFn getClassObject = nullptr;
    DestroyObjectFn destroyObject = nullptr;
    GetClassNamesFn getClassNames = nullptr;
    GetAttachTypeFn getAttachType = nullptr;
    SetPlatformCapabilitiesFn setPlatformCapabilities = nullptr;

private:
    void* handle_ = nullptr;
};

// Platform values. Texts and blobs live in the session's memory manager, as
// the platform's would; a value array gives its blocks back when it ends.
class Values {
public:
    Values(RecordingMemory& memory, size_t count = 0);
    ~Values();
    Values(const Values&) = delete;
    Values& operator=(const Values&) = delete;
    Values(Values&&) noexcept;

    tVariant& operator[](size_t i) { return items_[i]; }
    const tVariant& operator[](size_t i) const { return items_[i]; }
    tVariant* data() { return items_.data(); }
    size_t size() const { return items_.size(); }

    Values& empty();
    Values& null();
    Values& i4(int32_t value);
    Values& r8(double value);
    Values& boolean(bool value);
    Values& text(const std::string& utf8);
    Values& wide(const std::u16string& text);
    Values& blob(const std::string& bytes);
    Values& tm(const CalendarRecord& value);
    // Any type code with a zeroed payload.
    Values& raw(uint16_t vt);

private:
    RecordingMemory* memory_;
    std::vector<tVariant> items_;
};

// Reading platform values.
std::string textOf(const tVariant& value);   // type 22 as UTF-8
std::string blobOf(const tVariant& value);   // type 23 as bytes
void releaseValue(RecordingMemory& memory, tVariant& value);
// Copies a zero-terminated text the component handed out in platform memory
// (a name) and gives its block back. Fails the test when the text does not
// live in that memory.
std::u16string takeText(RecordingMemory& memory, const WCHAR_T* text);

// One component object driven through the platform's life cycle: created,
// capabilities, Init, interface language, memory manager.
class Session {
public:
    explicit Session(Library& library, const std::u16string& language = u"en");
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    IComponentBase* component = nullptr;
    RecordingMemory memory;
    RecordingConnection connection;

    ILanguageExtenderBase& ext() { return *component; }
    Values values(size_t count = 0) { return Values(memory, count); }

    int32_t method(const std::u16string& name);
    int32_t property(const std::u16string& name);

    // CallAsFunc by name; the answer goes into `result` (released first).
    bool call(const std::u16string& name, Values& params);
    bool call(const std::u16string& name, Values& params, tVariant& result);
    // GetPropVal / SetPropVal by name; `out` is released before reading.
    bool get(const std::u16string& name, tVariant& out);
    bool set(const std::u16string& name, tVariant& value);

    tVariant result{};

private:
    Library& library_;
};

}  // namespace harness
