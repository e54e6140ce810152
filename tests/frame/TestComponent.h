// A small component over the frame, with handlers that exercise every path
// of the dispatch: echo, outputs, failures, properties with and without
// accessors.
#pragma once

#include <memory>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "Component.h"

// Echo is registered first, which is why the conversion tests reach it as method 0.
class TestComponent : public Component {
public:
    TestComponent() {
        addMethod(u"Echo", u"Эхо", this, &TestComponent::echo);
        // Parameter 0 has no default; parameters 1 and 2 default to a text and to the integer 7.
        addMethod(u"SetOutput", u"ЗаписатьВывод", this, &TestComponent::setOutput,
                  {{1, variant_t{std::string("умолчание")}}, {2, variant_t{int32_t{7}}}});
        addMethod(u"Fail", u"Сбой", this, &TestComponent::fail);
        addMethod(u"Poison", u"Отрава", this, &TestComponent::poison);
        addMethod(u"Nothing", u"Ничего", this, &TestComponent::nothing);
        // Pushed straight into methods with names but no handler, to reach the dispatch path for
        // an entry that has nothing bound.
        MethodEntry unbound;
        unbound.englishName = u"Unbound";
        unbound.russianName = u"Несвязанный";
        methods.push_back(unbound);

        addProperty(u"Value", u"Значение",
                    [this] { return std::make_shared<variant_t>(stored); },
                    [this](variant_t v) { stored = std::move(v); });
        addProperty(u"ReadOnly", u"ТолькоЧтение",
                    [] { return std::make_shared<variant_t>(int32_t{42}); }, {});
        // Writes the same stored value that Value reads, so a write here can be seen through
        // Value.
        addProperty(u"WriteOnly", u"ТолькоЗапись", {},
                    [this](variant_t v) { stored = std::move(v); });
    }

    std::string componentName() override { return "KorvanePOS"; }

    const std::u16string& locale() const { return localeName; }

    // Raised on entry to every handler, so a test can tell whether dispatch reached one.
    int handlerCalls = 0;
    size_t lastParamCount = 0;
    variant_t stored;

private:
    variant_t echo(variant_t& value) {
        ++handlerCalls;
        return value;
    }
    variant_t setOutput(variant_t& in, variant_t& out, variant_t&) {
        ++handlerCalls;
        // std::get throws std::bad_variant_access when the input is not a string.
        out = std::string("вывод: ") + std::get<std::string>(in);
        return int32_t{1};
    }
    // Throws what its integer parameter selects.
    variant_t fail(variant_t& which) {
        ++handlerCalls;
        switch (std::get<int32_t>(which)) {
            case 0: throw std::bad_cast();
            case 1: throw std::bad_alloc();
            case 2: throw std::bad_function_call();
            // which holds an int32_t here, so std::get<bool> throws std::bad_variant_access.
            case 3: return std::get<bool>(which);
            case 4: throw std::range_error("bad conversion");
            case 5: throw std::runtime_error("своя ошибка");
            case 6: throw 42;
            // The byte 0xFF never occurs in UTF-8, so this message cannot be converted as it
            // stands.
            case 7: throw std::runtime_error("bad \xff byte");
            default: return std::monostate{};
        }
    }
    // Leaves an output that cannot be written back in the middle.
    variant_t poison(variant_t& first, variant_t& second, variant_t&) {
        ++handlerCalls;
        first = int32_t{5};
        // 0x80 is a continuation byte, so this text cannot be converted, and the first output has
        // already been set by then.
        second = std::string("\x80 is no lead byte");
        return true;
    }
    variant_t nothing() {
        ++handlerCalls;
        return std::monostate{};
    }
};
