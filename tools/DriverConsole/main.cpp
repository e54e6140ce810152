// korvane-console: a development tool that loads the add-in library by path
// and drives one KorvanePOS object the way the platform does (entry points
// and interface slots only), following a script of calls, one per line:
//
//   SetParameter "Port" 5000
//   Open ""  -> device
//   PayByPaymentCard $device 12.50 "" "" "" "" "" ""  -> 4:rrn
//
// Arguments: "text" (escapes \" \\ \n \r \t), integers, doubles with a dot,
// true, false, undefined, and $name for a value kept earlier. "-> name"
// keeps output 0 under a name, "-> 4:name" output 4, "-> answer:name" the
// method's answer; several may follow one arrow. Missing trailing
// arguments take the method's defaults, as the platform gives them. Lines
// starting with # are comments. Each call is printed with its arguments,
// its answer, every parameter it changed and, when it answers false, the
// driver's last error.
//
// Usage: korvane-console [--language CODE] LIBRARY [SCRIPT | -]
#include <dlfcn.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <utf8.h>

#include "sdk/ComponentBase.h"

namespace {

// The checked utf8 conversion throws on malformed input. Inside Console::run this surfaces as a
// script error for the line.
std::u16string toWide(const std::string& text) {
    std::u16string out;
    utf8::utf8to16(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

std::string toUtf8(const std::u16string& text) {
    std::string out;
    utf8::utf16to8(text.begin(), text.end(), std::back_inserter(out));
    return out;
}

// Copies units up to the terminator; a null pointer gives an empty string, so AddError can print a
// missing source.
std::string toUtf8(const WCHAR_T* text) {
    std::u16string wide;
    while (text != nullptr && *text != 0) wide.push_back(*text++);
    return toUtf8(wide);
}

// ---- the platform side ------------------------------------------------

class Memory : public IMemoryManager {
public:
    // A zero-size request still gets a one-byte block, so a successful allocation never hands the
    // driver a null pointer.
    bool AllocMemory(void** block, uint32_t size) override {
        if (block == nullptr) return false;
        *block = std::malloc(size == 0 ? 1 : size);
        return *block != nullptr;
    }
    // Clears the caller's pointer after freeing, so the same block cannot be freed twice through
    // it.
    void FreeMemory(void** block) override {
        if (block == nullptr) return;
        std::free(*block);
        *block = nullptr;
    }
};

// Only AddError has an effect: it prints the report and accepts it. Every other service refuses or
// returns nothing, so the driver runs without events, profile storage, status line or extra
// interfaces.
class Connection : public IAddInDefBaseEx {
public:
    bool AddError(unsigned short code, const WCHAR_T* source,
                  const WCHAR_T* description, int32_t) override {
        std::cout << "  AddError " << code << " from " << toUtf8(source)
                  << ": " << toUtf8(description) << "\n";
        return true;
    }
    bool Read(WCHAR_T*, tVariant*, int32_t*, WCHAR_T**) override { return false; }
    bool Write(WCHAR_T*, tVariant*) override { return false; }
    bool RegisterProfileAs(WCHAR_T*) override { return false; }
    bool SetEventBufferDepth(int32_t) override { return false; }
    int32_t GetEventBufferDepth() override { return 0; }
    bool ExternalEvent(WCHAR_T*, WCHAR_T*, WCHAR_T*) override { return false; }
    void CleanEventBuffer() override {}
    bool SetStatusLine(WCHAR_T*) override { return false; }
    void ResetStatusLine() override {}
    IInterface* GetInterface(int32_t) override { return nullptr; }
};

// ---- values -------------------------------------------------------------

struct Blob {
    std::string bytes;
    // Equality is used by Console::run to detect which parameters a call changed.
    bool operator==(const Blob& other) const { return bytes == other.bytes; }
};
struct Date {
    CalendarRecord tm;
    bool operator==(const Date& other) const {
        return std::memcmp(&tm, &other.tm, sizeof tm) == 0;
    }
};
// Keeps only the type code of a value this tool cannot show. Two such values compare equal
// whenever their codes match, whatever their content.
struct OtherType {
    uint16_t vt;
    bool operator==(const OtherType& other) const { return vt == other.vt; }
};
using Value = std::variant<std::monostate, int32_t, double, bool,
                           std::u16string, Blob, Date, OtherType>;

// Strings and blobs go through the platform memory manager, so the driver can free or replace them
// as it would on the platform. A refusal throws std::bad_alloc.
void* allocate(IMemoryManager& memory, size_t size) {
    void* block = nullptr;
    if (!memory.AllocMemory(&block, static_cast<uint32_t>(size)))
        throw std::bad_alloc();
    return block;
}

// Starts from a zeroed variant; undefined and OtherType values add nothing to it.
tVariant toTVariant(const Value& value, IMemoryManager& memory) {
    tVariant v;
    std::memset(&v, 0, sizeof v);
    if (auto i = std::get_if<int32_t>(&value)) {
        v.vt = VTYPE_I4;
        v.lVal = *i;
    } else if (auto d = std::get_if<double>(&value)) {
        v.vt = VTYPE_R8;
        v.dblVal = *d;
    } else if (auto b = std::get_if<bool>(&value)) {
        v.vt = VTYPE_BOOL;
        v.bVal = *b;
    } else if (auto s = std::get_if<std::u16string>(&value)) {
        v.vt = VTYPE_PWSTR;
        // Two bytes per UTF-16 unit plus the terminator; for example "ab" takes 6 bytes, while
        // wstrLen counts only the 2 units.
        v.pwstrVal = static_cast<WCHAR_T*>(allocate(memory, (s->size() + 1) * 2));
        std::memcpy(v.pwstrVal, s->c_str(), (s->size() + 1) * 2);
        v.wstrLen = static_cast<uint32_t>(s->size());
    } else if (auto blob = std::get_if<Blob>(&value)) {
        v.vt = VTYPE_BLOB;
        v.pblobVal = static_cast<char*>(allocate(memory, blob->bytes.size()));
        std::memcpy(v.pblobVal, blob->bytes.data(), blob->bytes.size());
        v.blobLen = static_cast<uint32_t>(blob->bytes.size());
    } else if (auto date = std::get_if<Date>(&value)) {
        v.vt = VTYPE_TM;
        v.tmVal = date->tm;
    }
    return v;
}

// Copies the content out of the variant, so the result stays valid after release(). Narrow texts
// are widened, so both string kinds compare and print alike.
Value fromTVariant(const tVariant& v) {
    switch (v.vt) {
        case VTYPE_EMPTY: return std::monostate{};
        case VTYPE_I4: return v.lVal;
        case VTYPE_R8: return v.dblVal;
        case VTYPE_BOOL: return v.bVal;
        case VTYPE_PWSTR: return std::u16string(v.pwstrVal, v.wstrLen);
        case VTYPE_PSTR: return toWide(std::string(v.pstrVal, v.strLen));
        case VTYPE_BLOB: return Blob{std::string(v.pblobVal, v.blobLen)};
        case VTYPE_TM: return Date{v.tmVal};
        default: return OtherType{v.vt};
    }
}

// Frees only the kinds that own memory, then zeroes the variant so a repeated release does
// nothing.
void release(tVariant& v, IMemoryManager& memory) {
    void* block = nullptr;
    if (v.vt == VTYPE_PWSTR) block = v.pwstrVal;
    if (v.vt == VTYPE_PSTR) block = v.pstrVal;
    if (v.vt == VTYPE_BLOB) block = v.pblobVal;
    if (block != nullptr) memory.FreeMemory(&block);
    std::memset(&v, 0, sizeof v);
}

// Writes exactly the escapes Parser::text reads back, so a printed text can be pasted into a
// script.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    return out + "\"";
}

std::string show(const Value& value) {
    struct Printer {
        std::string operator()(std::monostate) const { return "undefined"; }
        std::string operator()(int32_t i) const { return std::to_string(i); }
        // to_chars gives the shortest form that reads back to the same double. ".0" is added when
        // there is no dot, exponent, inf or nan, so 5.0 prints as "5.0" rather than "5".
        std::string operator()(double d) const {
            char buffer[64];
            auto end = std::to_chars(buffer, buffer + sizeof buffer, d).ptr;
            std::string text(buffer, end);
            if (text.find_first_of(".ein") == std::string::npos) text += ".0";
            return text;
        }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const std::u16string& s) const {
            return quoted(toUtf8(s));
        }
        std::string operator()(const Blob& b) const {
            return "blob(" + std::to_string(b.bytes.size()) + " bytes)";
        }
        // tm_year counts from 1900 and tm_mon from 0, hence the offsets.
        std::string operator()(const Date& d) const {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "date(%04d-%02d-%02d %02d:%02d:%02d)",
                          d.tm.tm_year + 1900, d.tm.tm_mon + 1, d.tm.tm_mday,
                          d.tm.tm_hour, d.tm.tm_min, d.tm.tm_sec);
            return buffer;
        }
        std::string operator()(const OtherType& o) const {
            return "value of type " + std::to_string(o.vt);
        }
    };
    return std::visit(Printer{}, value);
}

// A changed output: texts of several lines (slips, XML) are shown as a
// block, one line of the text per printed line.
void showOutput(size_t index, const Value& before, const Value& after) {
    std::cout << "  [" << index << "] " << show(before) << " -> ";
    const auto* text = std::get_if<std::u16string>(&after);
    if (text == nullptr || text->find(u'\n') == std::u16string::npos) {
        std::cout << show(after) << "\n";
        return;
    }
    std::cout << "text:\n";
    std::istringstream lines(toUtf8(*text));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << "      | " << line << "\n";
    }
}

// ---- the script -------------------------------------------------------

struct Call {
    std::string method;
    std::vector<Value> arguments;
    // Output index (none: the answer) and the name to keep it under.
    std::vector<std::pair<std::optional<size_t>, std::string>> keep;
};

// Holds references to the line and to the kept names, so it must be used only while both live, as
// in the single statement in Console::run.
class Parser {
public:
    Parser(const std::string& line, const std::map<std::string, Value>& names)
        : line_(line), names_(names) {}

    // A blank or # line gives no call. Otherwise the first word is the method, words up to "->"
    // are arguments, and every word after the arrow is a target.
    std::optional<Call> parse() {
        skipBlanks();
        if (atEnd() || line_[pos_] == '#') return std::nullopt;
        Call call;
        call.method = word();
        while (skipBlanks(), !atEnd()) {
            if (line_.compare(pos_, 2, "->") == 0) {
                pos_ += 2;
                while (skipBlanks(), !atEnd()) call.keep.push_back(target());
                break;
            }
            call.arguments.push_back(argument());
        }
        return call;
    }

private:
    bool atEnd() const { return pos_ >= line_.size(); }
    void skipBlanks() {
        while (!atEnd() && (line_[pos_] == ' ' || line_[pos_] == '\t' ||
                            line_[pos_] == '\r'))
            ++pos_;
    }
    std::string word() {
        const size_t start = pos_;
        while (!atEnd() && line_[pos_] != ' ' && line_[pos_] != '\t' &&
               line_[pos_] != '\r')
            ++pos_;
        return line_.substr(start, pos_ - start);
    }

    // The quote case comes first, so "true" in quotes stays text. A $name gives a copy of the kept
    // value.
    Value argument() {
        if (line_[pos_] == '"') return text();
        const std::string token = word();
        if (token == "true") return true;
        if (token == "false") return false;
        if (token == "undefined") return std::monostate{};
        if (token[0] == '$') {
            auto found = names_.find(token.substr(1));
            if (found == names_.end())
                throw std::runtime_error("no output kept as " + token);
            return found->second;
        }
        const char* first = token.data();
        const char* last = first + token.size();
        // A dot decides the type: "12.50" gives the double 12.5, and "5000" gives an int32. A
        // trailing character or an out-of-range integer leaves end short or sets an error, so the
        // token is refused.
        if (token.find('.') != std::string::npos) {
            double d = 0;
            auto [end, error] = std::from_chars(first, last, d);
            if (error == std::errc() && end == last) return d;
        } else {
            int32_t i = 0;
            auto [end, error] = std::from_chars(first, last, i);
            if (error == std::errc() && end == last) return i;
        }
        throw std::runtime_error("not a value: " + token);
    }

    Value text() {
        std::string out;
        for (++pos_; !atEnd(); ++pos_) {
            char c = line_[pos_];
            if (c == '"') {
                ++pos_;
                return toWide(out);
            }
            if (c == '\\' && pos_ + 1 < line_.size()) {
                c = line_[++pos_];
                if (c == 'n') c = '\n';
                else if (c == 'r') c = '\r';
                else if (c == 't') c = '\t';
            }
            out += c;
        }
        throw std::runtime_error("text without its closing quote");
    }

    // A name without a colon keeps output 0. "answer:" with a name keeps the answer. Otherwise the
    // part before the colon must be a whole decimal index and a name must follow, so "4:", ":x"
    // and "answer:" are refused.
    std::pair<std::optional<size_t>, std::string> target() {
        const std::string token = word();
        const size_t colon = token.find(':');
        if (colon == std::string::npos) return {0, token};
        if (token.compare(0, colon, "answer") == 0 && colon + 1 < token.size())
            return {std::nullopt, token.substr(colon + 1)};
        size_t index = 0;
        auto [end, error] = std::from_chars(token.data(), token.data() + colon, index);
        if (error != std::errc() || end != token.data() + colon || colon + 1 == token.size())
            throw std::runtime_error("not an output to keep: " + token);
        return {index, token.substr(colon + 1)};
    }

    const std::string& line_;
    const std::map<std::string, Value>& names_;
    size_t pos_ = 0;
};

// ---- the library and its object ---------------------------------------

template <class F>
F entryPoint(void* library, const char* name) {
    // The found address is cast to the caller's function-pointer type; a missing entry point
    // throws.
    void* found = dlsym(library, name);
    if (found == nullptr)
        throw std::runtime_error(std::string("the library lacks ") + name);
    return reinterpret_cast<F>(found);
}

// The kept names live for the whole script, so a value kept on one line can be used as $name on
// any later line.
class Console {
public:
    Console(IComponentBase& component, Memory& memory)
        : component_(component), memory_(memory) {}

    // Runs one script line; false when the line itself is wrong.
    bool run(const std::string& line, int number) {
        std::optional<Call> call;
        std::u16string methodName;
        try {
            call = Parser(line, names_).parse();
            if (!call) return true;
            methodName = toWide(call->method);
        } catch (const std::exception& e) {
            std::cout << "line " << number << ": " << e.what() << "\n";
            return false;
        }
        const int32_t method =
            component_.FindMethod(reinterpret_cast<const WCHAR_T*>(methodName.c_str()));
        // A negative index means the component knows no method by this name.
        if (method < 0) {
            std::cout << "line " << number << ": no method " << call->method << "\n";
            return false;
        }
        const size_t count = static_cast<size_t>(component_.GetNParams(method));
        if (call->arguments.size() > count) {
            std::cout << "line " << number << ": " << call->method << " takes "
                      << count << " arguments\n";
            return false;
        }
        // The vector value-initializes every entry, so entries not yet filled are zeroed and
        // releasing them on an early return does nothing.
        std::vector<tVariant> params(count);
        for (size_t i = 0; i < count; ++i) {
            if (i < call->arguments.size()) {
                params[i] = toTVariant(call->arguments[i], memory_);
                continue;
            }
            std::memset(&params[i], 0, sizeof params[i]);
            // Each omitted trailing argument asks the component for its default, as the platform
            // does; the first one without a default stops the call.
            if (!component_.GetParamDefValue(method, static_cast<int32_t>(i), &params[i])) {
                std::cout << "line " << number << ": " << call->method
                          << " needs argument " << i << "\n";
                for (tVariant& p : params) release(p, memory_);
                return false;
            }
        }
        std::vector<Value> before;
        // Snapshot taken before the call, since the driver may overwrite or free the memory held
        // in params.
        for (const tVariant& p : params) before.push_back(fromTVariant(p));

        std::cout << "> " << call->method << "(";
        for (size_t i = 0; i < before.size(); ++i)
            std::cout << (i ? ", " : "") << show(before[i]);
        std::cout << ")\n";

        const std::optional<Value> answer = invoke(method, params);
        std::vector<Value> after;
        for (size_t i = 0; i < params.size(); ++i) {
            after.push_back(fromTVariant(params[i]));
            // Only parameters whose type or value differs are printed. Each is released afterwards
            // through the same memory manager, which covers blocks the driver replaced as well as
            // those this tool allocated.
            if (!(after[i] == before[i])) showOutput(i, before[i], after[i]);
            release(params[i], memory_);
        }
        bool fine = true;
        for (const auto& [index, name] : call->keep) {
            // The answer can be kept only when the call did not fail, and an output only when its
            // index is below the method's parameter count.
            if (!index && answer) {
                names_[name] = *answer;
            } else if (index && *index < after.size()) {
                names_[name] = after[*index];
            } else {
                std::cout << "line " << number << ": nothing to keep as " << name << "\n";
                fine = false;
            }
        }
        const bool* flag = answer ? std::get_if<bool>(&*answer) : nullptr;
        // The driver's last error is shown when the call itself failed or answered false; any
        // other answer does not trigger it.
        if (!answer || (flag != nullptr && !*flag)) showLastError();
        return fine;
    }

private:
    // Calls the method and prints its answer; nothing when the call itself
    // failed.
    std::optional<Value> invoke(int32_t method, std::vector<tVariant>& params) {
        // The result is read and released even when the call failed, so any memory the driver put
        // there is returned.
        tVariant result;
        std::memset(&result, 0, sizeof result);
        const bool called = component_.CallAsFunc(
            method, &result, params.data(), static_cast<int32_t>(params.size()));
        const Value answer = fromTVariant(result);
        release(result, memory_);
        if (!called) {
            std::cout << "  = the call failed\n";
            return std::nullopt;
        }
        std::cout << "  = " << show(answer) << "\n";
        return answer;
    }

    void showLastError() {
        // GetLastError is called with one zeroed parameter as its text output; its answer is
        // printed as the error code.
        const int32_t method = component_.FindMethod(
            reinterpret_cast<const WCHAR_T*>(u"GetLastError"));
        tVariant result, text;
        std::memset(&result, 0, sizeof result);
        std::memset(&text, 0, sizeof text);
        if (component_.CallAsFunc(method, &result, &text, 1))
            std::cout << "  last error " << show(fromTVariant(result)) << ": "
                      << show(fromTVariant(text)) << "\n";
        release(result, memory_);
        release(text, memory_);
    }

    IComponentBase& component_;
    Memory& memory_;
    std::map<std::string, Value> names_;
};

int usage() {
    // Exit code 2 marks a usage or setup problem, 1 a failed script line.
    std::cerr << "usage: korvane-console [--language CODE] LIBRARY [SCRIPT | -]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // --language is recognized only as the first two arguments.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string language = "en";
    if (args.size() >= 2 && args[0] == "--language") {
        language = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty() || args.size() > 2) return usage();

    std::ifstream file;
    // With no script, or "-", the script is read from standard input.
    if (args.size() == 2 && args[1] != "-") {
        file.open(args[1]);
        if (!file) {
            std::cerr << "cannot read " << args[1] << "\n";
            return 2;
        }
    }
    std::istream& script = file.is_open() ? file : std::cin;

    // RTLD_NOW resolves every symbol at load, so an incomplete library fails here rather than
    // during a call.
    void* library = dlopen(args[0].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        std::cerr << dlerror() << "\n";
        return 2;
    }
    Memory memory;
    Connection connection;
    int status = 0;
    try {
        auto getClassObject = entryPoint<GetClassObjectFn>(library, "GetClassObject");
        auto destroyObject = entryPoint<DestroyObjectFn>(library, "DestroyObject");
        auto setCapabilities =
            entryPoint<SetPlatformCapabilitiesFn>(library, "SetPlatformCapabilities");

        IComponentBase* component = nullptr;
        // A zero answer or a null object both mean the object was not created.
        if (getClassObject(reinterpret_cast<const WCHAR_T*>(u"KorvanePOS"), &component) == 0 ||
            component == nullptr)
            throw std::runtime_error("the library did not create KorvanePOS");
        const std::u16string code = toWide(language);
        // The order follows the platform: capabilities, then Init with the connection, then the
        // language (only when the library reports capability level 3 or higher), then the memory
        // manager before any method call.
        const int32_t level = setCapabilities(eAppCapabilities3);
        component->Init(&connection);
        if (level >= eAppCapabilities3)
            component->SetUserInterfaceLanguageCode(reinterpret_cast<const WCHAR_T*>(code.c_str()));
        // Must precede every call, since the driver allocates outputs and results through this
        // manager.
        component->setMemManager(&memory);

        Console console(*component, memory);
        int number = 0;
        // Lines are numbered from 1 for messages; a failing line marks the run but the script
        // continues.
        for (std::string line; std::getline(script, line);)
            if (!console.run(line, ++number)) status = 1;

        // Done runs before the object is destroyed. An exception skips both, but the library is
        // still closed below.
        component->Done();
        destroyObject(&component);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        status = 2;
    }
    dlclose(library);
    return status;
}
