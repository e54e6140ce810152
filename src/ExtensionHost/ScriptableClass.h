// Request handling shared by the host's object classes: method calls,
// descriptions and property access as the browser sends them, and the
// replies and callback messages built from them.
#pragma once

#include <new>
#include <optional>
#include <set>
#include <string>

#include <json/value.h>

#include "HostErrors.h"
#include "RequestReaders.h"
#include "ScriptableClassBase.h"

// Answers the browser's requests for one object by routing them through the methodTable and
// propertyTable hooks of ScriptableClassBase, which a class overrides to declare what it has; each
// property lookup passes a mode, a name and a value slot.
template <class Derived>
class ScriptableClass : public ScriptableClassBase {
public:
    bool hasProperty(const std::string& name) override {
        // Test mode still needs a value slot to fill; whatever it puts there is dropped.
        Json::Value unused;
        return propertyTable(TestProperty, name, unused);
    }

    bool readProperty(const std::string& name, Json::Value& value) override {
        return propertyTable(ReadProperty, name, value);
    }

    bool writeProperty(const std::string& name, const Json::Value& value) override {
        // propertyTable takes its value by non-const reference, so the caller's const value is
        // copied first.
        Json::Value copy = value;
        return propertyTable(WriteProperty, name, copy);
    }

    void listProperties(Json::Value& values, Json::Value& writable) override {
        values = Json::Value(Json::objectValue);
        writable = Json::Value(Json::arrayValue);
        for (const std::string& name : declaredProperties) {
            Json::Value value;
            // Reading goes through the virtual readProperty; a read that throws or gives nothing
            // leaves that property null in the listing instead of failing the whole description.
            try {
                readProperty(name, value);
            } catch (...) {
                value = Json::Value();
            }
            values[name] = value;
        }
    }

    uint32_t applyProperties(const Json::Value& properties) override {
        for (const Json::Value& element : properties) {
            if (!element.isObject() || element.empty())
                continue;
            // Each element is meant to be a one-member object such as {"volume": 5}; only the
            // first name getMemberNames gives is used, and names the object does not have are
            // passed over.
            const std::string name = *element.getMemberNames().begin();
            if (hasProperty(name))
                writeProperty(name, element[name]);
        }
        // The count is of every element, skipped ones included: [{"a":1}, 5, {}] gives 3 though at
        // most one property was written.
        return properties.size();
    }

    Json::Value describe() override {
        Json::Value description(Json::objectValue);
        description["cls_id"] = Json::UInt(objectId);
        description["cls_name"] = className;
        Json::Value methods(Json::arrayValue);
        // methodNames is a std::set, so the names are listed in sorted order, not in the order
        // they were registered.
        for (const std::string& name : methodNames)
            methods.append(name);
        description["methods"] = methods;
        Json::Value properties;
        Json::Value writable;
        listProperties(properties, writable);
        description["properties"] = properties;
        description["writable_properties"] = writable;
        return description;
    }

    // Runs a method from the table. What goes wrong inside it is answered
    // here with an errorReply; false means no callResult is to follow.
    bool invokeMethod(const std::string& name, Json::Value& arguments,
                      Json::Value& result) override {
        // currentMethod is what call mode runs, and registeredClassNames is emptied so names left
        // by an earlier call cannot reach this call's reply.
        currentMethod = name;
        registeredClassNames.clear();
        std::optional<std::string> error;
        bool done = false;
        try {
            done = methodTable(CallMethod, name, arguments, result);
        } catch (const lib_exception& e) {
            error = e.what();
        } catch (const std::exception& e) {
            error = isOutOfMemory(e) ? kOutOfMemoryText : "Unknown error";
        } catch (...) {
            error = "Unknown error";
        }
        if (error) {
            // objectId goes in as the number, but errorKind wins when set: callMethod sets it to 1
            // before calling, so a failing method reports error_num 1.
            sendError(static_cast<int32_t>(objectId), *error);
            return false;
        }
        return done;
    }

    bool handleRequest(const Json::Value& request) override {
        // Taking query_id first means every reply to this request, and any error reply for an
        // exception leaving here, carries its id; a missing or unknown type falls to default and
        // is refused with false.
        takeQueryId(request);
        switch (request["type"].asInt()) {
        case 2:
            return callMethod(request);
        case 4:
            return describeObject(request);
        case 6:
            return setProperty(request);
        case 8:
            return getProperty(request);
        default:
            return false;
        }
    }

protected:
    // Builds a reply of the given type and sends it: 3 callResult (payload is
    // the request), 5 objectDescription (value is the description), 9
    // propertyValue (payload is the request), 15 platformCallback (payload is
    // the "params" array).
    void buildReply(const std::string& name, const Json::Value& payload, const Json::Value& value,
                    int32_t type) {
        Json::Value message;
        switch (type) {
        case 3: {
            // The request is copied whole, so members such as query_id come back, and the property
            // snapshot is taken after the method has run.
            message = payload;
            message["type"] = 3;
            message["cls_id"] = Json::UInt(objectId);
            message["method"] = name;
            message["retVal"] = value;
            Json::Value properties;
            Json::Value writable;
            listProperties(properties, writable);
            message["properties"] = properties;
            message["writable_properties"] = writable;
            break;
        }
        case 5:
            message = value;
            message["type"] = 5;
            break;
        case 9:
            message = payload;
            message["cls_id"] = Json::UInt(objectId);
            message["value"] = value;
            message["type"] = 9;
            break;
        case 15:
            message = Json::Value(Json::objectValue);
            message["cls_id"] = Json::UInt(objectId);
            // The counter is raised before use, so with queryId 7 the first callback carries
            // query_id 8 and the next one 9.
            ++callbackCounter;
            message["query_id"] = Json::UInt(queryId + callbackCounter);
            message["method"] = name;
            message["params"] = payload;
            message["type"] = 15;
            break;
        default:
            // Any other type sends nothing.
            return;
        }
        sendJson(message);
    }

    // Properties the class offers to the browser, by name.
    std::set<std::string> declaredProperties;

private:
    bool callMethod(const Json::Value& request) {
        // The reply starts as the whole request, so members the browser sent are echoed back.
        Json::Value reply = request;
        const Json::Value& properties = request["properties"];
        // Properties sent with the call are written before the method runs, so the method sees the
        // browser's values.
        if (properties.isArray() && !properties.empty())
            applyProperties(properties);
        TextParam method;
        const bool hasMethodName = optionalStringMember(request, "method", method);
        Json::Value arguments;
        const bool hasArguments = optionalArrayMember(request, "params", arguments);
        // Both members are read before errorKind is set, so a method or params of the wrong kind
        // throws with errorKind unchanged, while a missing one throws below and is answered with
        // error_num 1.
        errorKind = 1;
        if (!hasMethodName || !hasArguments)
            throw invalid_args();
        Json::Value result;
        // false means either an error reply was already sent or the table did not run the method;
        // either way no callResult goes out.
        if (!invokeMethod(method.utf8, arguments, result))
            return false;
        // The arguments were passed by reference, so whatever the method wrote into them goes back
        // as params.
        reply["params"] = arguments;
        Json::Value returned = result;
        // When the method registered classes, its result is wrapped: a call returning 5 that
        // registered "Foo" replies with retVal {"retVal": 5, "classes_name": ["Foo"]}.
        if (!registeredClassNames.empty()) {
            returned = Json::Value(Json::objectValue);
            returned["retVal"] = result;
            Json::Value names(Json::arrayValue);
            for (const std::string& registered : registeredClassNames)
                names.append(registered);
            returned["classes_name"] = names;
        }
        buildReply(method.utf8, reply, returned, 3);
        return true;
    }

    bool describeObject(const Json::Value& request) {
        Json::Value description = describe();
        Json::Value query;
        // query_id is added only when the request has a non-empty one, since describe() itself
        // leaves it out.
        if (optionalValueMember(request, "query_id", query))
            description["query_id"] = query;
        buildReply(std::string(), request, description, 5);
        return true;
    }

    bool setProperty(const Json::Value& request) {
        TextParam property;
        const bool hasPropertyName = optionalStringMember(request, "property", property);
        Json::Value value;
        const bool hasValue = optionalValueMember(request, "value", value);
        // Until the name is known to be a property, errorKind stays as it was; an unknown property
        // is refused with false and no error reply.
        if (!hasPropertyName)
            throw invalid_args();
        if (!hasProperty(property.utf8))
            return false;
        // From here errors report 2: {"property":"x","value":null} for a known x throws
        // invalid_args, because a null, [] or {} value counts as missing.
        errorKind = 2;
        if (!hasValue)
            throw invalid_args();
        return writeProperty(property.utf8, value);
    }

    bool getProperty(const Json::Value& request) {
        TextParam property;
        // Same order as setProperty: a missing or non-string name throws before errorKind is 2,
        // and an unknown one gives false.
        if (!optionalStringMember(request, "property", property))
            throw invalid_args();
        if (!hasProperty(property.utf8))
            return false;
        errorKind = 2;
        Json::Value value;
        // A failed read gives false and sends no propertyValue.
        if (!readProperty(property.utf8, value))
            return false;
        buildReply(property.utf8, request, value, 9);
        return true;
    }
};
