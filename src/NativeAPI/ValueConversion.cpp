/*
 * Moves values between the platform's tVariant and variant_t. fromTVariant maps each accepted type
 * code to one alternative, copying text as UTF-8 and blobs as bytes. assignTVariant goes the other
 * way by alternative index and takes text and blob storage from the component. storeTVariant first
 * uses holdsBlock to give back any block the target already owned, then assigns.
 */
#include <cstring>
#include <new>
#include <typeinfo>

#include "Component.h"
#include "TextConversion.h"
#include "Variant.h"

namespace {

// Only the three pointer type codes with a non-null pointer own a block to give back.
bool holdsBlock(const tVariant& value) {
    switch (value.vt) {
        case VTYPE_PWSTR: return value.pwstrVal != nullptr;
        case VTYPE_PSTR: return value.pstrVal != nullptr;
        case VTYPE_BLOB: return value.pblobVal != nullptr;
        default: return false;
    }
}

}  // namespace

variant_t fromTVariant(const tVariant& value) {
    switch (value.vt) {
        case VTYPE_EMPTY: return std::monostate{};
        case VTYPE_I4: return value.lVal;
        case VTYPE_R8: return value.dblVal;
        case VTYPE_TM: return value.tmVal;
        case VTYPE_BOOL: {
            // The platform's byte may hold any value; only zero is false.
            unsigned char byte;
            // Copied as a raw byte because reading a bool object that holds neither 0 nor 1 is
            // undefined.
            std::memcpy(&byte, &value.bVal, 1);
            return byte != 0;
        }
        case VTYPE_PWSTR:
            // A zero length yields the empty text without reading the pointer.
            if (value.wstrLen == 0) return std::string();
            return wideToUtf8(reinterpret_cast<const char16_t*>(value.pwstrVal),
                              value.wstrLen);
        case VTYPE_BLOB:
            // Likewise an empty blob never reads pblobVal.
            if (value.blobLen == 0) return std::vector<char>();
            return std::vector<char>(value.pblobVal,
                                     value.pblobVal + value.blobLen);
        // VTYPE_PSTR lands here too, although holdsBlock treats it as owning a block.
        default: throw std::bad_cast();
    }
}

std::vector<variant_t> fromTVariants(const tVariant* values, int32_t count) {
    std::vector<variant_t> result;
    // A zero or negative count gives an empty vector.
    if (count > 0) result.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) result.push_back(fromTVariant(values[i]));
    return result;
}

void assignTVariant(const variant_t& value, tVariant& target,
                    Component& component) {
    // The case numbers are the alternative positions in variant_t, and each case writes the
    // payload before vt.
    switch (value.index()) {
        case 0:
            target.vt = VTYPE_EMPTY;
            break;
        case 1:
            target.lVal = std::get<1>(value);
            target.vt = VTYPE_I4;
            break;
        case 2:
            target.dblVal = std::get<2>(value);
            target.vt = VTYPE_R8;
            break;
        case 3:
            target.bVal = std::get<3>(value);
            target.vt = VTYPE_BOOL;
            break;
        case 4: {
            // The conversion and the copy both happen before any target field is written, so a
            // throw leaves the target untouched.
            const std::u16string text = utf8ToWide(std::get<4>(value));
            WCHAR_T* block = component.hostCopy(text);
            if (block == nullptr) throw std::bad_alloc();
            target.pwstrVal = block;
            // The block's size fitted in 32 bits, so its length does too.
            target.wstrLen = static_cast<uint32_t>(text.size());
            target.vt = VTYPE_PWSTR;
            break;
        }
        case 5:
            target.tmVal = std::get<5>(value);
            target.vt = VTYPE_TM;
            break;
        case 6: {
            const std::vector<char>& bytes = std::get<6>(value);
            // An empty blob still asks for a block; memcpy is skipped because the vector's data
            // may be null.
            void* block = component.takeBlock(bytes.size(), 1);
            if (block == nullptr) throw std::bad_alloc();
            if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
            target.pblobVal = static_cast<char*>(block);
            target.blobLen = static_cast<uint32_t>(bytes.size());
            target.vt = VTYPE_BLOB;
            break;
        }
    }
}

void storeTVariant(Component& component, const variant_t& value,
                   tVariant& target) {
    if (holdsBlock(target)) {
        void* block = target.vt == VTYPE_PWSTR  ? static_cast<void*>(target.pwstrVal)
                      : target.vt == VTYPE_PSTR ? static_cast<void*>(target.pstrVal)
                                                : static_cast<void*>(target.pblobVal);
        // Without a memory manager the block is not freed, but the target is still emptied, so a
        // throw in assignTVariant never leaves it holding the old pointer.
        if (IMemoryManager* memory = component.memory()) memory->FreeMemory(&block);
        target.pwstrVal = nullptr;
        target.vt = VTYPE_EMPTY;
    }
    assignTVariant(value, target, component);
}
