/* A test platform written in C, independent of the library's own
 * declarations: its interface tables are plain structures of function
 * pointers laid out as the platform's compiler lays them out (one
 * destructor slot first, then the operations in slot order). It loads the
 * 64-bit add-in library by path, calls its five exports, hands the
 * component a connection and a memory manager built the same way, and walks
 * a session against the stand-in integration service.
 *
 *   MsvcLayoutPlatform <library path> <service port>
 */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winsock2.h>

/* Member functions: `this` first; thiscall on 32-bit x86, the one x64
 * convention on 64-bit. */
#if defined(__i386__)
#define MEMBER __attribute__((thiscall))
#else
#define MEMBER
#endif

/* ---- values ---------------------------------------------------------- */

enum {
    /* These are the type codes this platform sets, reads or releases. release treats 8, 22 and 23
       as holding a block whose pointer sits at the start of the payload. */
    VT_EMPTY = 0, VT_NULL = 1, VT_I4 = 3, VT_R8 = 5, VT_TM = 7, VT_PSTR = 8,
    VT_BOOL = 11, VT_PWSTR = 22, VT_BLOB = 23
};

/* Mirrors the platform's 48-byte value: a 40-byte payload union at offset 0, then the element
   count and the type code. The static asserts below pin each offset, so a mismatch fails the build
   instead of corrupting a call. */
typedef struct Value {
    union {
        int32_t i4;
        double r8;
        uint8_t boolean;
        struct {
            /* textPad widens the pointer slot to eight bytes, so the length stays at offset 8 on a
               32-bit build as well as a 64-bit one. */
            union {
                wchar_t* text;
                uint64_t textPad;
            };
            /* Counts characters without the terminator; setText stores wcslen of the text. */
            uint32_t length;
        } wide;
        /* payload fixes the union at 40 bytes, which puts elements at 40 and vt at 44. */
        unsigned char payload[40];
    };
    uint32_t elements;
    uint16_t vt;
    uint16_t unused;
} Value;

_Static_assert(sizeof(Value) == 48, "a value is 48 bytes");
_Static_assert(offsetof(Value, wide.length) == 8, "text length at 8");
_Static_assert(offsetof(Value, elements) == 40, "element count at 40");
_Static_assert(offsetof(Value, vt) == 44, "type code at 44");

/* ---- the checks ------------------------------------------------------ */

static int passed;
static int failed;

/* Prints the tally and ends the process with status 1 if any check failed. This lets REQUIRE stop
   the walk from any depth without returning through the callers. */
static void finish(void) {
    printf("MsvcLayoutPlatform: %d passed, %d failed\n", passed, failed);
    fflush(stdout);
    exit(failed == 0 ? 0 : 1);
}

/* Counts every check and reports a failure with the line of the CHECK or REQUIRE that made it. It
   returns the outcome so that callers can branch on it. */
static int check(int holds, const char* what, int line) {
    if (holds) {
        ++passed;
    } else {
        ++failed;
        fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, line, what);
    }
    return holds;
}

/* Reduces any true condition to 1 and passes the condition's source text along for the report. */
#define CHECK(condition) check((condition) ? 1 : 0, #condition, __LINE__)

/* Stops the walk where going on would only crash. */
#define REQUIRE(condition)                                           \
    do {                                                             \
        if (!check((condition) ? 1 : 0, #condition, __LINE__)) finish(); \
    } while (0)

/* Compares a counted text with a zero-terminated expectation. The lengths must match and the
   characters compare bytewise, so the value's text need not be terminated. A null text never
   matches. */
static int sameText(const wchar_t* text, uint32_t length, const wchar_t* expected) {
    return text != NULL && length == wcslen(expected) &&
           memcmp(text, expected, length * sizeof(wchar_t)) == 0;
}

/* ---- the platform's memory manager ------------------------------------ */

typedef struct MemoryManager MemoryManager;
/* The component calls through these slots by position: the destructor at slot 0, AllocMemory at
   slot 1, FreeMemory at slot 2. The uint8_t returns stand in for the C++ bool. */
typedef struct MemoryManagerTable {
    void* (MEMBER* deletingDestructor)(MemoryManager* self, unsigned int flags);
    uint8_t (MEMBER* AllocMemory)(MemoryManager* self, void** block, uint32_t size);
    void (MEMBER* FreeMemory)(MemoryManager* self, void** block);
} MemoryManagerTable;

#define MAX_BLOCKS 4096
/* A null entry in blocks is free. live counts the blocks currently handed out. strayFrees counts
   frees of pointers that were never handed out or were already freed. destructorCalls counts calls
   to slot 0. */
struct MemoryManager {
    const MemoryManagerTable* table;
    void* blocks[MAX_BLOCKS];
    int live;
    int strayFrees;
    int destructorCalls;
};

/* Counts the call and frees nothing. main expects zero calls, because this manager belongs to the
   platform and not to the component. */
static void* MEMBER memoryDestructor(MemoryManager* self, unsigned int flags) {
    (void)flags;
    ++self->destructorCalls;
    return self;
}

/* Takes the first free entry and fills it with a zeroed block; a size of zero becomes one byte so
   the block is non-null. It answers 0 and leaves *block untouched on a null out-pointer, a failed
   calloc or a full table of 4096 entries. */
static uint8_t MEMBER allocMemory(MemoryManager* self, void** block, uint32_t size) {
    if (block == NULL) return 0;
    for (int i = 0; i < MAX_BLOCKS; ++i) {
        if (self->blocks[i] == NULL) {
            self->blocks[i] = calloc(1, size == 0 ? 1 : size);
            if (self->blocks[i] == NULL) return 0;
            ++self->live;
            *block = self->blocks[i];
            return 1;
        }
    }
    return 0;
}

/* Only a block found in the table is freed, and its entry is cleared. A second free of the same
   pointer therefore counts as stray. A null pointer, or a pointer to null, is ignored. */
static void MEMBER freeMemory(MemoryManager* self, void** block) {
    if (block == NULL || *block == NULL) return;
    for (int i = 0; i < MAX_BLOCKS; ++i) {
        if (self->blocks[i] == *block) {
            free(self->blocks[i]);
            self->blocks[i] = NULL;
            --self->live;
            return;
        }
    }
    ++self->strayFrees;
}

/* A single static table serves the one manager. Its address is the manager's first member, which
   is where the component looks for the slots. */
static const MemoryManagerTable memoryTable = {memoryDestructor, allocMemory, freeMemory};

/* Gives back whatever block a value holds and empties it. */
static void release(MemoryManager* memory, Value* value) {
    /* Texts, narrow strings and blobs all keep their pointer in the same slot at offset 0, so one
       field covers all three kinds. */
    if ((value->vt == VT_PWSTR || value->vt == VT_PSTR || value->vt == VT_BLOB) &&
        value->wide.text != NULL) {
        void* block = value->wide.text;
        freeMemory(memory, &block);
    }
    /* Zeroing sets vt back to VT_EMPTY, so releasing a value twice frees nothing the second time
       and the value can be reused. */
    memset(value, 0, sizeof *value);
}

/* Copies the text with its terminator into a new block from the manager, as the platform hands
   strings in. For example, L"abc" takes a block of 4 wide characters and a length of 3. The old
   content is released first, and a refused allocation ends the walk. */
static void setText(MemoryManager* memory, Value* value, const wchar_t* text) {
    const uint32_t length = (uint32_t)wcslen(text);
    void* block = NULL;
    release(memory, value);
    REQUIRE(allocMemory(memory, &block, (length + 1) * sizeof(wchar_t)));
    memcpy(block, text, (length + 1) * sizeof(wchar_t));
    value->vt = VT_PWSTR;
    value->wide.text = block;
    value->wide.length = length;
}

static void setInt(MemoryManager* memory, Value* value, int32_t number) {
    /* Releasing first matters when the value held a text: otherwise that block would stay live and
       the final live count could not reach zero. */
    release(memory, value);
    value->vt = VT_I4;
    value->i4 = number;
}

static void setDouble(MemoryManager* memory, Value* value, double number) {
    release(memory, value);
    value->vt = VT_R8;
    value->r8 = number;
}

/* ---- the platform's connection ---------------------------------------- */

typedef struct Connection Connection;
/* Twelve slots in the order of the component's connection interface. AddError at slot 1 is the
   only one this walk expects the component to use. */
typedef struct ConnectionTable {
    void* (MEMBER* deletingDestructor)(Connection* self, unsigned int flags);
    uint8_t (MEMBER* AddError)(Connection* self, unsigned short code, const wchar_t* source,
                               const wchar_t* description, int32_t status);
    uint8_t (MEMBER* Read)(Connection* self, wchar_t* name, Value* value, int32_t* errorCode,
                           wchar_t** errorDescription);
    uint8_t (MEMBER* Write)(Connection* self, wchar_t* name, Value* value);
    uint8_t (MEMBER* RegisterProfileAs)(Connection* self, wchar_t* profileName);
    uint8_t (MEMBER* SetEventBufferDepth)(Connection* self, int32_t depth);
    int32_t (MEMBER* GetEventBufferDepth)(Connection* self);
    uint8_t (MEMBER* ExternalEvent)(Connection* self, wchar_t* source, wchar_t* message,
                                    wchar_t* data);
    void (MEMBER* CleanEventBuffer)(Connection* self);
    uint8_t (MEMBER* SetStatusLine)(Connection* self, wchar_t* text);
    void (MEMBER* ResetStatusLine)(Connection* self);
    void* (MEMBER* GetInterface)(Connection* self, int32_t kind);
} ConnectionTable;

/* errors and the last* fields record AddError reports. otherCalls counts calls to every other
   slot, including the destructor. */
struct Connection {
    const ConnectionTable* table;
    int errors;
    unsigned short lastCode;
    int32_t lastStatus;
    wchar_t lastSource[256];
    wchar_t lastDescription[512];
    int otherCalls;
};

/* Counted with the other calls, so a component that calls the destructor slot fails the final
   otherCalls check. */
static void* MEMBER connectionDestructor(Connection* self, unsigned int flags) {
    (void)flags;
    ++self->otherCalls;
    return self;
}

/* Keeps a count of reports and the last one; a null source or description is stored as empty. Each
   array is one element longer than its copy limit, and static initialization left that element
   zero, so the stored texts are always terminated. */
static uint8_t MEMBER addError(Connection* self, unsigned short code, const wchar_t* source,
                               const wchar_t* description, int32_t status) {
    ++self->errors;
    self->lastCode = code;
    self->lastStatus = status;
    wcsncpy(self->lastSource, source ? source : L"", 255);
    wcsncpy(self->lastDescription, description ? description : L"", 511);
    return 1;
}

/* This slot and each one after it only record that they were called, then answer failure, zero or
   null. */
static uint8_t MEMBER readValue(Connection* self, wchar_t* name, Value* value, int32_t* code,
                                wchar_t** description) {
    (void)name, (void)value, (void)code, (void)description;
    ++self->otherCalls;
    return 0;
}

static uint8_t MEMBER writeValue(Connection* self, wchar_t* name, Value* value) {
    (void)name, (void)value;
    ++self->otherCalls;
    return 0;
}

static uint8_t MEMBER registerProfileAs(Connection* self, wchar_t* profile) {
    (void)profile;
    ++self->otherCalls;
    return 0;
}

static uint8_t MEMBER setEventBufferDepth(Connection* self, int32_t depth) {
    (void)depth;
    ++self->otherCalls;
    return 0;
}

static int32_t MEMBER getEventBufferDepth(Connection* self) {
    ++self->otherCalls;
    return 0;
}

static uint8_t MEMBER externalEvent(Connection* self, wchar_t* source, wchar_t* message,
                                    wchar_t* data) {
    (void)source, (void)message, (void)data;
    ++self->otherCalls;
    return 0;
}

static void MEMBER cleanEventBuffer(Connection* self) { ++self->otherCalls; }

static uint8_t MEMBER setStatusLine(Connection* self, wchar_t* text) {
    (void)text;
    ++self->otherCalls;
    return 0;
}

static void MEMBER resetStatusLine(Connection* self) { ++self->otherCalls; }

static void* MEMBER getInterface(Connection* self, int32_t kind) {
    (void)kind;
    ++self->otherCalls;
    return NULL;
}

/* The initializer order must match ConnectionTable slot for slot; any shift would send the
   component's calls to the wrong functions. */
static const ConnectionTable connectionTable = {
    connectionDestructor, addError,         readValue,           writeValue,
    registerProfileAs,    setEventBufferDepth, getEventBufferDepth, externalEvent,
    cleanEventBuffer,     setStatusLine,    resetStatusLine,     getInterface,
};

/* ---- the component's four interfaces ---------------------------------- */

typedef struct InitDone InitDone;
typedef struct LanguageExtender LanguageExtender;
typedef struct Locale Locale;
typedef struct UserLanguage UserLanguage;

/* Slot order is destructor, Init, setMemManager, GetInfo, Done. main calls Init, then
   setMemManager, then GetInfo, and calls Done just before DestroyObject. */
typedef struct InitDoneTable {
    void* (MEMBER* deletingDestructor)(InitDone* self, unsigned int flags);
    uint8_t (MEMBER* Init)(InitDone* self, Connection* connection);
    uint8_t (MEMBER* setMemManager)(InitDone* self, MemoryManager* memory);
    int32_t (MEMBER* GetInfo)(InitDone* self);
    void (MEMBER* Done)(InitDone* self);
} InitDoneTable;

/* The names the component hands out come in this platform's memory, and the caller frees them.
   Indexes are zero-based, and a lookup with no match gives -1. */
typedef struct LanguageExtenderTable {
    void* (MEMBER* deletingDestructor)(LanguageExtender* self, unsigned int flags);
    uint8_t (MEMBER* RegisterExtensionAs)(LanguageExtender* self, wchar_t** name);
    int32_t (MEMBER* GetNProps)(LanguageExtender* self);
    int32_t (MEMBER* FindProp)(LanguageExtender* self, const wchar_t* name);
    const wchar_t* (MEMBER* GetPropName)(LanguageExtender* self, int32_t index, int32_t alias);
    uint8_t (MEMBER* GetPropVal)(LanguageExtender* self, int32_t index, Value* value);
    uint8_t (MEMBER* SetPropVal)(LanguageExtender* self, int32_t index, Value* value);
    uint8_t (MEMBER* IsPropReadable)(LanguageExtender* self, int32_t index);
    uint8_t (MEMBER* IsPropWritable)(LanguageExtender* self, int32_t index);
    int32_t (MEMBER* GetNMethods)(LanguageExtender* self);
    int32_t (MEMBER* FindMethod)(LanguageExtender* self, const wchar_t* name);
    const wchar_t* (MEMBER* GetMethodName)(LanguageExtender* self, int32_t index, int32_t alias);
    int32_t (MEMBER* GetNParams)(LanguageExtender* self, int32_t method);
    uint8_t (MEMBER* GetParamDefValue)(LanguageExtender* self, int32_t method, int32_t param,
                                       Value* value);
    uint8_t (MEMBER* HasRetVal)(LanguageExtender* self, int32_t method);
    uint8_t (MEMBER* CallAsProc)(LanguageExtender* self, int32_t method, Value* params,
                                 int32_t count);
    uint8_t (MEMBER* CallAsFunc)(LanguageExtender* self, int32_t method, Value* result,
                                 Value* params, int32_t count);
} LanguageExtenderTable;

typedef struct LocaleTable {
    void* (MEMBER* deletingDestructor)(Locale* self, unsigned int flags);
    void (MEMBER* SetLocale)(Locale* self, const wchar_t* locale);
} LocaleTable;

typedef struct UserLanguageTable {
    void* (MEMBER* deletingDestructor)(UserLanguage* self, unsigned int flags);
    void (MEMBER* SetUserInterfaceLanguageCode)(UserLanguage* self, const wchar_t* code);
} UserLanguageTable;

/* Each interface object is only a pointer to its table. Its address is the self passed to that
   table's functions. */
struct InitDone { const InitDoneTable* table; };
struct LanguageExtender { const LanguageExtenderTable* table; };
struct Locale { const LocaleTable* table; };
struct UserLanguage { const UserLanguageTable* table; };

/* A component object starts with its four table pointers, in this order. */
typedef struct Component {
    /* For example, &component->extender is the self for every extender slot, and it lies one
       pointer after &component->initDone. */
    InitDone initDone;
    LanguageExtender extender;
    Locale locale;
    UserLanguage userLanguage;
} Component;

/* ---- the exports ------------------------------------------------------ */

typedef int32_t (*DestroyObjectFn)(Component** component);
typedef int32_t (*GetAttachTypeFn)(void);
typedef const wchar_t* (*GetClassNamesFn)(void);
/* As main checks, a non-zero result means an object was made and written to *component. */
typedef int32_t (*GetClassObjectFn)(const wchar_t* name, Component** component);
typedef int32_t (*SetPlatformCapabilitiesFn)(int32_t level);

/* Looks each export up by name and by ordinal and requires both to give the same address. A
   missing name ends the walk, since calling through null would crash. */
static FARPROC exported(HMODULE library, const char* name, WORD ordinal) {
    FARPROC byName = GetProcAddress(library, name);
    FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(ordinal));
    CHECK(byName != NULL);
    CHECK(byName == byOrdinal);
    if (byName == NULL) finish();
    return byName;
}

/* ---- the session ------------------------------------------------------ */

static MemoryManager memory = {&memoryTable, {0}, 0, 0, 0};
/* Both objects are static, so every counter and text buffer starts zeroed. */
static Connection connection = {&connectionTable, 0, 0, 0, {0}, {0}, 0};

static LanguageExtender* ext(Component* component) { return &component->extender; }

/* CallAsFunc by name: the result is released first. */
static int callByName(Component* component, const wchar_t* name, Value* result, Value* params,
                      int32_t count) {
    LanguageExtender* e = ext(component);
    /* The index comes from the component's own lookup. The declared parameter count must equal
       count, so the walk never passes an array shorter than the component will read. */
    const int32_t method = e->table->FindMethod(e, name);
    REQUIRE(method >= 0);
    REQUIRE(e->table->GetNParams(e, method) == count);
    /* Releasing the result first gives back any text left from an earlier call before the
       component writes over it. */
    release(&memory, result);
    return e->table->CallAsFunc(e, method, result, params, count);
}

/* Uses the same lookup for properties. The value is released before GetPropVal writes into it, so
   reusing one Value across several reads leaks no block. */
static void readProperty(Component* component, const wchar_t* name, Value* value) {
    LanguageExtender* e = ext(component);
    const int32_t index = e->table->FindProp(e, name);
    REQUIRE(index >= 0);
    CHECK(e->table->IsPropReadable(e, index));
    release(&memory, value);
    CHECK(e->table->GetPropVal(e, index, value));
}

/* Names are freed here so that live can reach zero. A name that did not come from this manager
   shows up as a stray free. */
static void checkName(const wchar_t* name, const wchar_t* expected) {
    CHECK(name != NULL && wcscmp(name, expected) == 0);
    if (name != NULL) {
        void* block = (void*)name;
        freeMemory(&memory, &block);
    }
}

/* Checks the component's name table. Alias 0 gives the English name and alias 1 the Cyrillic one,
   and lookups by either name give the same index. */
static void walkNamesAndCounts(Component* component) {
    LanguageExtender* e = ext(component);
    wchar_t* extension = NULL;
    CHECK(e->table->RegisterExtensionAs(e, &extension));
    checkName(extension, L"KorvanePOS");

    CHECK(e->table->GetNMethods(e) == 27);
    CHECK(e->table->GetNProps(e) == 23);
    CHECK(e->table->FindMethod(e, L"PayByPaymentCard") == 11);
    CHECK(e->table->FindMethod(e, L"ОплатитьПлатежнойКартой") == 11);
    CHECK(e->table->FindMethod(e, L"SlipTable") == 26);
    /* A name absent from the table must give -1. */
    CHECK(e->table->FindMethod(e, L"GetCardParameters") == -1);
    checkName(e->table->GetMethodName(e, 20, 0), L"CashWithdrawal");
    checkName(e->table->GetMethodName(e, 20, 1), L"ВыдачаНаличных");
    CHECK(e->table->GetNParams(e, 1) == 7);
    CHECK(e->table->GetNParams(e, 22) == 11);
    CHECK(e->table->HasRetVal(e, 26));

    /* Zeroing first means the value starts empty and release has nothing to free. */
    Value value;
    memset(&value, 0, sizeof value);
    /* Method 11 has a default for parameter 7, an empty text. It has none for parameter 6, and
       that refusal must leave the value empty. */
    CHECK(e->table->GetParamDefValue(e, 11, 7, &value));
    CHECK(value.vt == VT_PWSTR && value.wide.length == 0);
    release(&memory, &value);
    CHECK(!e->table->GetParamDefValue(e, 11, 6, &value));
    CHECK(value.vt == VT_EMPTY);

    CHECK(e->table->FindProp(e, L"Revision") == 15);
    CHECK(e->table->FindProp(e, L"Ревизия") == 15);
    checkName(e->table->GetPropName(e, 19, 1), L"ВерсияИнтеграционнойКомпоненты");
    CHECK(e->table->IsPropWritable(e, 13));
    CHECK(!e->table->IsPropWritable(e, 14));
}

/* One value is reused for every read, and readProperty releases the previous text each time. */
static void walkProperties(Component* component) {
    Value value;
    memset(&value, 0, sizeof value);
    readProperty(component, L"Revision", &value);
    CHECK(value.vt == VT_I4 && value.i4 == 3009);
    readProperty(component, L"ВерсияРеализации", &value);
    CHECK(value.vt == VT_PWSTR && sameText(value.wide.text, value.wide.length, L"6.0.7"));
    readProperty(component, L"IsEmulator", &value);
    CHECK(value.vt == VT_BOOL && value.boolean == 0);
    release(&memory, &value);
}

/* Returns true only when the component answers boolean true. A false answer still passes the type
   check here, so callers decide what the answer should be. */
static int setParameter(Component* component, const wchar_t* key, Value* argument) {
    Value params[2];
    Value result;
    memset(params, 0, sizeof params);
    memset(&result, 0, sizeof result);
    setText(&memory, &params[0], key);
    /* Moves the argument into params[1] and zeroes the caller's copy. The block it held is then
       released once, below, and the caller's Value is left empty for reuse. */
    params[1] = *argument;
    memset(argument, 0, sizeof *argument);
    CHECK(callByName(component, L"SetParameter", &result, params, 2));
    const int accepted = result.vt == VT_BOOL && result.boolean == 1;
    CHECK(result.vt == VT_BOOL);
    release(&memory, &params[0]);
    release(&memory, &params[1]);
    release(&memory, &result);
    return accepted;
}

static void walkSettings(Component* component, int port) {
    Value value;
    memset(&value, 0, sizeof value);
    setText(&memory, &value, L"192.168.0.10");
    /* Each step reuses value, which setText and setInt release first. */
    CHECK(setParameter(component, L"TerminalHost", &value));
    setInt(&memory, &value, 2000);
    CHECK(setParameter(component, L"TerminalPort", &value));
    setText(&memory, &value, L"127.0.0.1");
    CHECK(setParameter(component, L"Server", &value));
    setInt(&memory, &value, port);
    CHECK(setParameter(component, L"Port", &value));

    /* A value of the wrong type is refused and reported through AddError,
     * slot 1 of the connection. */
    const int errorsBefore = connection.errors;
    /* A text where the component expects a number for TerminalPort. */
    setText(&memory, &value, L"2000");
    CHECK(!setParameter(component, L"TerminalPort", &value));
    CHECK(connection.errors == errorsBefore + 1);
    /* The report carries the component's own code and a non-zero status, and its description must
       name the parameter. */
    CHECK(connection.lastCode == 121);
    CHECK(connection.lastStatus != 0);
    CHECK(wcsstr(connection.lastDescription, L"TerminalPort") != NULL);
}

static void walkRefusedOperation(Component* component) {
    /* A purchase on a device that was never opened is refused... */
    Value params[8];
    Value result;
    memset(params, 0, sizeof params);
    memset(&result, 0, sizeof result);
    /* The other parameters stay zeroed, so they arrive as empty values. */
    setText(&memory, &params[0], L"no such device");
    setDouble(&memory, &params[2], 1.0);
    /* The call itself succeeds; the refusal is the false in result. */
    CHECK(callByName(component, L"PayByPaymentCard", &result, params, 8));
    CHECK(result.vt == VT_BOOL && result.boolean == 0);
    for (int i = 0; i < 8; ++i) release(&memory, &params[i]);

    /* ...and GetLastError tells why. */
    Value text;
    memset(&text, 0, sizeof text);
    /* GetLastError writes its message into the one parameter and returns the code as the result. */
    CHECK(callByName(component, L"GetLastError", &result, &text, 1));
    CHECK(result.vt == VT_I4 && result.i4 == 120);
    CHECK(text.vt == VT_PWSTR && text.wide.length > 7 &&
          memcmp(text.wide.text, L"Error: ", 7 * sizeof(wchar_t)) == 0);
    release(&memory, &text);
    release(&memory, &result);
}

static void walkPayment(Component* component) {
    Value device;
    Value result;
    memset(&device, 0, sizeof device);
    memset(&result, 0, sizeof result);
    setText(&memory, &device, L"");
    /* Open takes an empty device text and writes the opened terminal's identifier back into the
       same parameter. */
    CHECK(callByName(component, L"Open", &result, &device, 1));
    /* The payment below needs an open device, so a failed Open ends the walk. */
    REQUIRE(result.vt == VT_BOOL && result.boolean == 1);
    CHECK(device.vt == VT_PWSTR && sameText(device.wide.text, device.wide.length, L"T0000001"));

    /* The merchant form: merchant 7, an amount of 12.34. */
    Value params[8];
    memset(params, 0, sizeof params);
    setText(&memory, &params[0], L"T0000001");
    setInt(&memory, &params[1], 7);
    setDouble(&memory, &params[2], 12.34);
    /* Parameters 3 to 7 go in as empty texts and come back filled. The checks below compare them
       with fixed answers, and params[4] and params[5] must match the InvoiceNumber and RRN
       properties. */
    for (int i = 3; i < 8; ++i) setText(&memory, &params[i], L"");
    CHECK(callByName(component, L"PayByPaymentCard", &result, params, 8));
    CHECK(result.vt == VT_BOOL && result.boolean == 1);
    CHECK(params[3].vt == VT_PWSTR && sameText(params[3].wide.text, params[3].wide.length, L"************1234"));
    CHECK(params[4].vt == VT_PWSTR && sameText(params[4].wide.text, params[4].wide.length, L"123"));
    CHECK(params[5].vt == VT_PWSTR && sameText(params[5].wide.text, params[5].wide.length, L"412345678901"));
    CHECK(params[6].vt == VT_PWSTR && sameText(params[6].wide.text, params[6].wide.length, L"A1B2C3"));
    CHECK(params[7].vt == VT_PWSTR && params[7].wide.length > 0);

    /* The result properties hold the same answer. */
    Value value;
    memset(&value, 0, sizeof value);
    readProperty(component, L"RRN", &value);
    CHECK(value.vt == VT_PWSTR && sameText(value.wide.text, value.wide.length, L"412345678901"));
    readProperty(component, L"InvoiceNumber", &value);
    CHECK(value.vt == VT_PWSTR && sameText(value.wide.text, value.wide.length, L"123"));
    release(&memory, &value);

    /* The output texts were written into platform memory, so releasing them here is what brings
       live back to zero. */
    for (int i = 0; i < 8; ++i) release(&memory, &params[i]);
    release(&memory, &device);
    release(&memory, &result);
}

static void walkRefusedConnection(Component* component) {
    /* Nothing listens on port 1: the exchange fails with the system's
     * "connection refused", whose text (in the system's language) must
     * reach GetLastError whole rather than fail a conversion. */
    Value value;
    memset(&value, 0, sizeof value);
    setInt(&memory, &value, 1);
    /* Port 1 stays set for the rest of the session. */
    CHECK(setParameter(component, L"Port", &value));

    const int errorsBefore = connection.errors;
    Value device;
    Value result;
    memset(&device, 0, sizeof device);
    memset(&result, 0, sizeof result);
    setText(&memory, &device, L"");
    /* CallAsFunc still succeeds and Open answers false. The failure is not sent through AddError;
       only GetLastError reports it. */
    CHECK(callByName(component, L"Open", &result, &device, 1));
    CHECK(result.vt == VT_BOOL && result.boolean == 0);
    CHECK(connection.errors == errorsBefore);

    Value text;
    memset(&text, 0, sizeof text);
    CHECK(callByName(component, L"GetLastError", &result, &text, 1));
    /* The code is the socket error itself. */
    CHECK(result.vt == VT_I4 && result.i4 == WSAECONNREFUSED);
    CHECK(text.vt == VT_PWSTR && text.wide.length > 7 &&
          memcmp(text.wide.text, L"Error: ", 7 * sizeof(wchar_t)) == 0);
    release(&memory, &text);
    release(&memory, &device);
    release(&memory, &result);
}

/* Runs the session in order. REQUIRE ends it at the first failure after which later steps would
   crash. */
int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: MsvcLayoutPlatform <library path> <service port>\n");
        return 2;
    }
    wchar_t path[MAX_PATH];
    /* The path is converted from UTF-8 so LoadLibraryW can take any characters; it must fit in
       MAX_PATH. */
    REQUIRE(MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path, MAX_PATH) > 0);
    /* atoi gives 0 for text that is not a number. */
    const int port = atoi(argv[2]);

    HMODULE library = LoadLibraryW(path);
    REQUIRE(library != NULL);

    /* The five exports, by name and by ordinal 1 to 5. */
    DestroyObjectFn destroyObject = (DestroyObjectFn)(void (*)(void))exported(library, "DestroyObject", 1);
    /* Casting through a plain function pointer type turns the FARPROC into the export's own
       signature. */
    GetAttachTypeFn getAttachType = (GetAttachTypeFn)(void (*)(void))exported(library, "GetAttachType", 2);
    GetClassNamesFn getClassNames = (GetClassNamesFn)(void (*)(void))exported(library, "GetClassNames", 3);
    GetClassObjectFn getClassObject = (GetClassObjectFn)(void (*)(void))exported(library, "GetClassObject", 4);
    SetPlatformCapabilitiesFn setPlatformCapabilities =
        (SetPlatformCapabilitiesFn)(void (*)(void))exported(library, "SetPlatformCapabilities", 5);

    CHECK(wcscmp(getClassNames(), L"KorvanePOS") == 0);
    CHECK(getAttachType() == 3);
    CHECK(setPlatformCapabilities(2) == 3);

    Component* component = NULL;
    /* Class names compare case-sensitively: the lower-case name yields 0 and leaves component
       null. */
    CHECK(getClassObject(L"korvanepos", &component) == 0 && component == NULL);
    CHECK(getClassObject(L"KorvanePOS", &component) != 0);
    REQUIRE(component != NULL);

    /* The platform's life cycle. */
    CHECK(component->initDone.table->Init(&component->initDone, &connection));
    /* The interface language is set through the fourth table between Init and setMemManager. */
    component->userLanguage.table->SetUserInterfaceLanguageCode(&component->userLanguage, L"en");
    CHECK(component->initDone.table->setMemManager(&component->initDone, &memory));
    CHECK(component->initDone.table->GetInfo(&component->initDone) == 2100);

    walkNamesAndCounts(component);
    walkProperties(component);
    walkSettings(component, port);
    walkRefusedOperation(component);
    walkPayment(component);
    walkRefusedConnection(component);

    /* A locale call through the third table, then the end of the object. */
    component->locale.table->SetLocale(&component->locale, L"C");
    /* Done comes before DestroyObject, which ends the object. */
    component->initDone.table->Done(&component->initDone);
    /* DestroyObject nulls the caller's pointer. A second call with that null pointer must answer
       -1. */
    CHECK(destroyObject(&component) == 0);
    CHECK(component == NULL);
    CHECK(destroyObject(&component) == -1);

    /* Every block the component handed over came from this manager and was
     * given back; the component never reached for a destructor slot. */
    CHECK(memory.live == 0);
    CHECK(memory.strayFrees == 0);
    /* The walk itself never calls either destructor slot, so any count here comes from the
       component. */
    CHECK(memory.destructorCalls == 0);
    CHECK(connection.otherCalls == 0);

    /* The library is unloaded only after the object is destroyed, so no component code is left to
       run. */
    CHECK(FreeLibrary(library));
    finish();
    return 0;
}
