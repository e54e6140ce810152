/*
 * Loads the component library and supplies the platform-side objects it expects: memory and a
 * connection that record every call, plus builders and readers for variant values. Library opens
 * the file and resolves five exports when constructed, and closes it when destroyed. Session uses
 * those exports to get an object, initialize it and hand it RecordingMemory, then looks methods
 * and properties up by name for each call. Text and blob buffers in Values and in results come
 * from RecordingMemory and go back through it, so its allocation, free and bad-free records show
 * whether both sides balanced their memory. Session keeps `library` and calls destroyObject
 * through it when destroyed, so the Library must outlive every Session built on it.
 */
#include "PlatformHarness.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include <utf8.h>

#include <gtest/gtest.h>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace harness {

// utfcpp throws on invalid UTF-8 instead of substituting anything.
std::u16string toWide(const std::string& utf8) {
    std::u16string out;
    utf8::utf8to16(utf8.begin(), utf8.end(), std::back_inserter(out));
    return out;
}

std::string toUtf8(const std::u16string& wide) {
    std::string out;
    utf8::utf16to8(wide.begin(), wide.end(), std::back_inserter(out));
    return out;
}

// Copies a zero-terminated WCHAR_T string one unit at a time, narrowing each unit to char16_t;
// null gives an empty string.
std::u16string wideOf(const WCHAR_T* text) {
    if (text == nullptr) return {};
    std::u16string out;
    while (*text != 0) out.push_back(static_cast<char16_t>(*text++));
    return out;
}

// ---- memory ----------------------------------------------------------

RecordingMemory::~RecordingMemory() {
    for (void* block : blocks_) std::free(block);
}

// Every block is recorded in blocks_, so FreeMemory and owns can tell the harness's own blocks
// from foreign pointers. Setting `refuse` makes every allocation fail until it is cleared.
bool RecordingMemory::AllocMemory(void** block, uint32_t size) {
    if (refuse || block == nullptr) return false;
    // Never zero bytes: every block must be a distinct address to track.
    void* taken = std::malloc(size == 0 ? 1 : size);
    if (taken == nullptr) return false;
    std::memset(taken, 0xAB, size == 0 ? 1 : size);  // no zero for free
    blocks_.insert(taken);
    ++allocations;
    *block = taken;
    return true;
}

// A pointer that is unknown or already freed goes into badFrees and is never passed to free(), so
// double frees show in the record without crashing. A null argument or null block is ignored and
// counted nowhere.
void RecordingMemory::FreeMemory(void** block) {
    if (block == nullptr || *block == nullptr) return;
    auto found = blocks_.find(*block);
    if (found == blocks_.end()) {
        badFrees.push_back(*block);
        return;
    }
    freed.push_back(*block);
    std::free(*found);
    blocks_.erase(found);
    ++frees;
}

// ---- connection ------------------------------------------------------

bool RecordingConnection::AddError(unsigned short code, const WCHAR_T* source,
                                   const WCHAR_T* description, int32_t status) {
    // Each error is stored with its texts converted to UTF-8, and AddError always reports success.
    errors.push_back({code, toUtf8(wideOf(source)), toUtf8(wideOf(description)), status});
    return true;
}
// This and the calls below only note their name in otherCalls and report failure (false, 0 or
// nullptr), so a test can see whether the component used any of them.
bool RecordingConnection::Read(WCHAR_T*, tVariant*, int32_t*, WCHAR_T**) {
    otherCalls.push_back("Read");
    return false;
}
bool RecordingConnection::Write(WCHAR_T*, tVariant*) {
    otherCalls.push_back("Write");
    return false;
}
bool RecordingConnection::RegisterProfileAs(WCHAR_T*) {
    otherCalls.push_back("RegisterProfileAs");
    return false;
}
bool RecordingConnection::SetEventBufferDepth(int32_t) {
    otherCalls.push_back("SetEventBufferDepth");
    return false;
}
int32_t RecordingConnection::GetEventBufferDepth() {
    otherCalls.push_back("GetEventBufferDepth");
    return 0;
}
bool RecordingConnection::ExternalEvent(WCHAR_T*, WCHAR_T*, WCHAR_T*) {
    otherCalls.push_back("ExternalEvent");
    return false;
}
void RecordingConnection::CleanEventBuffer() { otherCalls.push_back("CleanEventBuffer"); }
bool RecordingConnection::SetStatusLine(WCHAR_T*) {
    otherCalls.push_back("SetStatusLine");
    return false;
}
void RecordingConnection::ResetStatusLine() { otherCalls.push_back("ResetStatusLine"); }
IInterface* RecordingConnection::GetInterface(int32_t) {
    otherCalls.push_back("GetInterface");
    return nullptr;
}

// ---- library ---------------------------------------------------------

namespace {
#if defined(_WIN32)
// A bare file name means the library beside the test program, which is
// where the build puts both.
std::wstring libraryPath(const std::string& path) {
    const std::u16string name = toWide(path);
    std::wstring result(name.begin(), name.end());
    // A separator or a drive colon means the caller gave a path, which is used as is.
    if (result.find_first_of(L"\\/:") != std::wstring::npos) return result;
    std::wstring self(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, &self[0], static_cast<DWORD>(self.size()));
    // A length equal to the buffer size means the name was cut short, so it is treated as a
    // failure.
    if (length == 0 || length >= self.size()) throw std::runtime_error("GetModuleFileNameW failed");
    self.resize(length);
    // With no separator, find_last_of gives npos and npos + 1 wraps to 0, so the result is the
    // bare name.
    return self.substr(0, self.find_last_of(L"\\/") + 1) + result;
}

void* openLibrary(const std::string& path) {
    HMODULE module = LoadLibraryW(libraryPath(path).c_str());
    if (module == nullptr)
        throw std::runtime_error("LoadLibraryW " + path + " failed: error " + std::to_string(GetLastError()));
    return reinterpret_cast<void*>(module);
}

template <class F>
F symbol(void* handle, const char* name) {
    FARPROC found = GetProcAddress(static_cast<HMODULE>(handle), name);
    if (found == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    // Going through void(*)() converts between function pointer types without converting a data
    // pointer.
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(found));
}

void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
void* openLibrary(const std::string& path) {
    // RTLD_NOW resolves every symbol at load time, so unresolved dependencies fail here rather
    // than at the first call; RTLD_LOCAL keeps the library's symbols out of the global scope.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) throw std::runtime_error(dlerror());
    return handle;
}

template <class F>
F symbol(void* handle, const char* name) {
    void* found = dlsym(handle, name);
    if (found == nullptr) throw std::runtime_error(std::string("missing export ") + name);
    return reinterpret_cast<F>(found);
}

void closeLibrary(void* handle) { dlclose(handle); }
#endif
}  // namespace

// Resolves all five exports; the first one missing throws runtime_error with its name.
Library::Library(const std::string& path) {
    handle_ = openLibrary(path);
    getClassObject = symbol<GetClassObjectFn>(handle_, "GetClassObject");
    destroyObject = symbol<DestroyObjectFn>(handle_, "DestroyObject");
    getClassNames = symbol<GetClassNamesFn>(handle_, "GetClassNames");
    getAttachType = symbol<GetAttachTypeFn>(handle_, "GetAttachType");
    setPlatformCapabilities = symbol<SetPlatformCapabilitiesFn>(handle_, "SetPlatformCapabilities");
}

Library::~Library() {
    if (handle_ != nullptr) closeLibrary(handle_);
}

// ---- values ----------------------------------------------------------

namespace {
// Clears `refuse` for its own allocation and restores it afterwards, so tests that make the
// component's allocations fail can still build arguments.
void* take(RecordingMemory& memory, size_t size) {
    void* block = nullptr;
    const bool refused = memory.refuse;
    memory.refuse = false;
    memory.AllocMemory(&block, static_cast<uint32_t>(size));
    memory.refuse = refused;
    return block;
}
}  // namespace

// Only text, string and blob buffers that RecordingMemory still owns are freed. Zeroing the whole
// variant afterwards clears the pointer, so releasing it again frees nothing.
void releaseValue(RecordingMemory& memory, tVariant& value) {
    void* block = nullptr;
    if (value.vt == VTYPE_PWSTR) block = value.pwstrVal;
    if (value.vt == VTYPE_PSTR) block = value.pstrVal;
    if (value.vt == VTYPE_BLOB) block = value.pblobVal;
    if (block != nullptr && memory.owns(block)) memory.FreeMemory(&block);
    std::memset(&value, 0, sizeof value);
}

// For texts the component hands out: the block must come from `memory`, and is copied and then
// freed, which counts toward frees.
std::u16string takeText(RecordingMemory& memory, const WCHAR_T* text) {
    EXPECT_TRUE(memory.owns(text)) << "texts handed out live in platform memory";
    std::u16string copy = wideOf(text);
    void* block = const_cast<WCHAR_T*>(text);
    memory.FreeMemory(&block);
    return copy;
}

// Starts with `count` zeroed variants, for example as slots the component writes into; the
// builders below append after them.
Values::Values(RecordingMemory& memory, size_t count) : memory_(&memory), items_(count) {
    for (tVariant& v : items_) std::memset(&v, 0, sizeof v);
}

// Clearing the moved-from vector leaves exactly one Values to release the buffers.
Values::Values(Values&& other) noexcept : memory_(other.memory_), items_(std::move(other.items_)) {
    other.items_.clear();
}

Values::~Values() {
    for (tVariant& v : items_) releaseValue(*memory_, v);
}

namespace {
tVariant blank(uint16_t vt) {
    tVariant v;
    std::memset(&v, 0, sizeof v);
    v.vt = vt;
    return v;
}
}  // namespace

Values& Values::empty() { items_.push_back(blank(VTYPE_EMPTY)); return *this; }
Values& Values::null() { items_.push_back(blank(VTYPE_NULL)); return *this; }
Values& Values::raw(uint16_t vt) { items_.push_back(blank(vt)); return *this; }
Values& Values::i4(int32_t value) {
    tVariant v = blank(VTYPE_I4);
    v.lVal = value;
    items_.push_back(v);
    return *this;
}
Values& Values::r8(double value) {
    tVariant v = blank(VTYPE_R8);
    v.dblVal = value;
    items_.push_back(v);
    return *this;
}
Values& Values::boolean(bool value) {
    tVariant v = blank(VTYPE_BOOL);
    v.bVal = value;
    items_.push_back(v);
    return *this;
}
Values& Values::text(const std::string& utf8) { return wide(toWide(utf8)); }
Values& Values::wide(const std::u16string& text) {
    tVariant v = blank(VTYPE_PWSTR);
    // (size + 1) * 2 bytes includes the terminator, while wstrLen leaves it out; "ab" takes 6
    // bytes with wstrLen 2.
    void* block = take(*memory_, (text.size() + 1) * 2);
    std::memcpy(block, text.c_str(), (text.size() + 1) * 2);
    v.pwstrVal = static_cast<WCHAR_T*>(block);
    v.wstrLen = static_cast<uint32_t>(text.size());
    items_.push_back(v);
    return *this;
}
Values& Values::blob(const std::string& bytes) {
    tVariant v = blank(VTYPE_BLOB);
    // An empty blob still gets a one-byte block, because AllocMemory turns size 0 into 1, while
    // blobLen stays 0.
    void* block = take(*memory_, bytes.size());
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    v.pblobVal = static_cast<char*>(block);
    v.blobLen = static_cast<uint32_t>(bytes.size());
    items_.push_back(v);
    return *this;
}
Values& Values::tm(const CalendarRecord& value) {
    tVariant v = blank(VTYPE_TM);
    v.tmVal = value;
    items_.push_back(v);
    return *this;
}

// Reads exactly wstrLen units rather than stopping at a terminator, so embedded zeros are kept.
std::string textOf(const tVariant& value) {
    if (value.vt != VTYPE_PWSTR) throw std::runtime_error("not a text: type " + std::to_string(value.vt));
    std::u16string wide(reinterpret_cast<const char16_t*>(value.pwstrVal), value.wstrLen);
    return toUtf8(wide);
}

std::string blobOf(const tVariant& value) {
    if (value.vt != VTYPE_BLOB) throw std::runtime_error("not a blob: type " + std::to_string(value.vt));
    return std::string(value.pblobVal, value.blobLen);
}

// ---- session ---------------------------------------------------------

Session::Session(Library& library, const std::u16string& language) : library_(library) {
    std::memset(&result, 0, sizeof result);
    // getClassObject returning 0 or a null object both count as failure.
    static const WCHAR_T kName[] = {'K', 'o', 'r', 'v', 'a', 'n', 'e', 'P', 'O', 'S', 0};
    if (library.getClassObject(kName, &component) == 0 || component == nullptr)
        throw std::runtime_error("GetClassObject failed");
    // Capabilities are set before Init. The language is passed only if the returned level is at
    // least 3, and the memory manager is handed over last.
    const int32_t level = library.setPlatformCapabilities(3);
    component->Init(&connection);
    if (level >= 3)
        component->SetUserInterfaceLanguageCode(reinterpret_cast<const WCHAR_T*>(language.c_str()));
    component->setMemManager(&memory);
}

Session::~Session() {
    // The result buffer goes back to `memory` before Done and destroyObject end the object.
    releaseValue(memory, result);
    if (component != nullptr) {
        component->Done();
        library_.destroyObject(&component);
    }
}

int32_t Session::method(const std::u16string& name) {
    return component->FindMethod(reinterpret_cast<const WCHAR_T*>(name.c_str()));
}

int32_t Session::property(const std::u16string& name) {
    return component->FindProp(reinterpret_cast<const WCHAR_T*>(name.c_str()));
}

bool Session::call(const std::u16string& name, Values& params) {
    return call(name, params, result);
}

// The name is looked up on each call, and an unknown one throws. Releasing `out` first frees the
// buffer from an earlier call before it is overwritten.
bool Session::call(const std::u16string& name, Values& params, tVariant& out) {
    const int32_t index = method(name);
    if (index < 0) throw std::runtime_error("no method " + toUtf8(name));
    releaseValue(memory, out);
    return component->CallAsFunc(index, &out, params.data(), static_cast<int32_t>(params.size()));
}

bool Session::get(const std::u16string& name, tVariant& out) {
    const int32_t index = property(name);
    if (index < 0) throw std::runtime_error("no property " + toUtf8(name));
    releaseValue(memory, out);
    return component->GetPropVal(index, &out);
}

// Unlike call and get, set does not release anything; the caller's Values keeps ownership of
// `value`.
bool Session::set(const std::u16string& name, tVariant& value) {
    const int32_t index = property(name);
    if (index < 0) throw std::runtime_error("no property " + toUtf8(name));
    return component->SetPropVal(index, &value);
}

}  // namespace harness
