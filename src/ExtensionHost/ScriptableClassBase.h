// What every object the browser addresses shares: its identifier, the state
// of its current request, error replies, and sending its messages, split
// into chunks when one frame cannot carry them.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <json/value.h>

// The longest text one frame carries (1 MiB less 10 bytes); longer messages
// travel as messageChunk messages.
constexpr uint32_t kFrameTextLimit = 1048566;

class ScriptableClassBase {
public:
    enum MethodTableMode { RegisterMethods = 0, TestMethod = 1, CallMethod = 2 };
    enum PropertyTableMode { TestProperty = 1, ReadProperty = 2, WriteProperty = 3 };

    ScriptableClassBase(const ScriptableClassBase&) = delete;
    ScriptableClassBase& operator=(const ScriptableClassBase&) = delete;
    virtual ~ScriptableClassBase();

    virtual bool hasMethod(const std::string& name);
    virtual bool hasProperty(const std::string& name) = 0;
    virtual bool readProperty(const std::string& name, Json::Value& value) = 0;
    virtual bool writeProperty(const std::string& name, const Json::Value& value) = 0;
    virtual void listProperties(Json::Value& values, Json::Value& writable) = 0;
    virtual uint32_t applyProperties(const Json::Value& properties) = 0;
    virtual bool queryFlag();
    virtual Json::Value describe() = 0;
    virtual bool invokeMethod(const std::string& name, Json::Value& arguments,
                              Json::Value& result) = 0;
    // An errorReply; "error_num" is the object's errorKind when one is set,
    // else `number`.
    virtual void sendError(int32_t number, const std::string& text);
    // Requests of types 2, 4, 6 and 8. A lib_exception that leaves it is
    // the caller's to answer with sendError.
    virtual bool handleRequest(const Json::Value& request) = 0;

    uint32_t id() const { return objectId; }

    // A request's numeric "query_id" becomes the object's own, which its
    // replies carry and its callbacks count on from. Every request does
    // this first, and an error reply to a request the object could not be
    // given must do it too.
    void takeQueryId(const Json::Value& request);

    // The next object made takes identifier 0 again. Only for a host that
    // starts afresh with no object left (restartHost).
    static void restartIdentifiers();

protected:
    ScriptableClassBase();

    // Register mode adds the class's method names to methodNames; test mode
    // asks for a name; call mode runs currentMethod with the arguments.
    virtual bool methodTable(MethodTableMode mode, const std::string& name,
                             Json::Value& arguments, Json::Value& result);
    virtual bool propertyTable(PropertyTableMode mode, const std::string& name,
                               Json::Value& value);

    // Hands a serialised message to the writer, split into messageChunk
    // messages when it is longer than one frame may be. Answers the number
    // of bytes handed on.
    uint32_t sendMessage(const std::string& text);
    // Serialises, trims and sends a message built by this object. The
    // message is only lent: masking a password for the log swaps it out and
    // back in.
    void sendJson(Json::Value& message);

    int32_t errorKind = 0;
    const uint32_t objectId;
    std::string currentMethod;
    std::string className;
    std::set<std::string> methodNames;
    uint32_t queryId = 0;
    uint32_t callbackCounter = 0;
    std::vector<std::string> registeredClassNames;

private:
    // `maskedEntry`, when given, makes what the log shows of a frame that
    // carries all of `text`, which holds a password; it is asked only when
    // the text goes out as one frame.
    uint32_t sendFrames(const std::string& text, const std::function<std::string()>* maskedEntry);
};
