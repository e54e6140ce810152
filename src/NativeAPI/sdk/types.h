// Native API value types shared by the add-in library and the extension host.
#pragma once

#include <cstddef>
#include <cstdint>

// Interface tables on Windows. The platform there is built with Microsoft's
// compiler, whose table gives a virtual destructor one slot (a "scalar
// deleting destructor" taking a flags word: bit 0 set means free the memory
// too); g++ gives it two. Declared the usual way, our interfaces would be
// one slot off against the platform from the second entry on. So on
// Windows an interface's slot 0 is a function of exactly that shape, and the
// C++ virtual destructor, which our own code needs to end its objects, is
// declared after the last operation, where no caller across the boundary
// looks. (IAddInDefBase, whose table IAddInDefBaseEx continues, leaves its
// destructor to the end of that longer table.) Linux keeps the ordinary
// declarations.
#if defined(_WIN32)
#define KORVANE_FIRST_SLOT_DESTRUCTOR(Interface)                 \
    virtual void* scalarDeletingDestructor(unsigned int flags) { \
        void* const self = this;                                 \
        if (flags & 1u)                                          \
            delete this;                                         \
        else                                                     \
            this->~Interface();                                  \
        return self;                                             \
    }
#define KORVANE_LAST_SLOT_DESTRUCTOR(Interface) \
public:                                         \
    virtual ~Interface() {}
#else
#define KORVANE_FIRST_SLOT_DESTRUCTOR(Interface) virtual ~Interface() {}
#define KORVANE_LAST_SLOT_DESTRUCTOR(Interface)
#endif

// The platform's wide text is UTF-16. On Windows that is wchar_t; elsewhere
// wchar_t is 32 bits wide, so char16_t carries the same code units.
#if defined(_WIN32)
typedef wchar_t WCHAR_T;
#else
typedef char16_t WCHAR_T;
#endif

// Type codes of tVariant, by their published names.
enum TYPEVAR : uint16_t {
    VTYPE_EMPTY = 0,
    VTYPE_NULL = 1,
    VTYPE_I4 = 3,
    VTYPE_R4 = 4,
    VTYPE_R8 = 5,
    VTYPE_TM = 7,
    VTYPE_PSTR = 8,
    VTYPE_BOOL = 11,
    VTYPE_VARIANT = 12,
    VTYPE_UI4 = 16,
    VTYPE_INT = 19,
    VTYPE_UINT = 20,
    VTYPE_PWSTR = 22,
    VTYPE_BLOB = 23,
};

// The calendar record as the platform lays it out: nine signed 32-bit
// fields, 36 bytes. The C library's struct tm is larger on some systems
// (tm_gmtoff, tm_zone), so it cannot stand in for this one.
struct CalendarRecord {
    int32_t tm_sec;   // seconds
    int32_t tm_min;   // minutes
    int32_t tm_hour;  // hours
    int32_t tm_mday;  // day of the month, 1..31
    int32_t tm_mon;   // months since January, 0..11
    int32_t tm_year;  // years since 1900
    int32_t tm_wday;  // day of the week, Sunday 0
    int32_t tm_yday;  // day of the year, 0..365
    int32_t tm_isdst; // daylight-saving flag
};
static_assert(sizeof(CalendarRecord) == 36, "calendar record is 36 bytes");

// The tagged value record: payload at 0, element count at 40, type code at
// 44. Text and blob lengths sit at offset 8 on every architecture, so the
// pointers are padded to 8 bytes.
struct tVariant {
    union {
        int32_t lVal;
        int32_t intVal;
        uint32_t ulVal;
        uint32_t uintVal;
        float fltVal;
        double dblVal;
        bool bVal;
        CalendarRecord tmVal;
        tVariant* pvarVal;
        struct {
            union {
                char* pstrVal;
                uint64_t pstrPad_;
            };
            uint32_t strLen;
        };
        struct {
            union {
                WCHAR_T* pwstrVal;
                uint64_t pwstrPad_;
            };
            uint32_t wstrLen;
        };
        struct {
            union {
                char* pblobVal;
                uint64_t pblobPad_;
            };
            uint32_t blobLen;
        };
        unsigned char payload_[40];
    };
    uint32_t cbElements;
    uint16_t vt;
    uint16_t reserved_;
};

static_assert(sizeof(tVariant) == 48, "tVariant is 48 bytes");
static_assert(offsetof(tVariant, cbElements) == 40, "element count at 40");
static_assert(offsetof(tVariant, vt) == 44, "type code at 44");
static_assert(offsetof(tVariant, wstrLen) == 8, "text length at 8");
static_assert(offsetof(tVariant, strLen) == 8, "narrow length at 8");
static_assert(offsetof(tVariant, blobLen) == 8, "blob length at 8");
