// A registry of classes by name (a file extension, a table tag, a module name), filled at
// start-up and then only read. Names compare without regard to letter case.
//
//   struct TFormatFactory : TClassFactory<TFormatFactory, TFontFormat, const std::string&> {};
//   TFormatFactory::RegisterClass<TTrueTypeFormat>("ttf");
//   std::unique_ptr<TFontFormat> f = TFormatFactory::CreateInstance("TTF", fileName);
#pragma once

#include "foundation/exceptions.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace foundation {

FOUNDATION_EXCEPTION(EClassFactoryException, Exception);

// A class reference: the class's identity and how to construct it from the factory's arguments
// (none for a class that cannot be constructed so).
template <class T, class... Args> struct TClassRef {
    std::type_index Type = typeid(void);
    std::unique_ptr<T> (*Create)(Args...) = nullptr;
    bool operator==(const TClassRef& aOther) const { return Type == aOther.Type; }
};

// C tells registries apart (usually the factory class itself), T is the base class of the
// registered classes, Args the arguments of their constructors.
template <class C, class T, class... Args> class TClassFactory : public TObjectEx {
public:
    using TClass = TClassRef<T, Args...>;
    using TEntry = std::pair<std::string, TClass>;
    using TEntries = std::vector<TEntry>;

    template <class D> static TClass ClassOf() {
        static_assert(std::is_base_of_v<T, D>);
        TClass cls;
        cls.Type = typeid(D);
        if constexpr (std::is_constructible_v<D, Args...> && !std::is_abstract_v<D>)
            cls.Create = [](Args... aArgs) -> std::unique_ptr<T> { return std::make_unique<D>(aArgs...); };
        return cls;
    }

    static void RegisterClass(const std::string& aName, const TClass& aClass) {
        if (!List()) List() = std::make_unique<TEntries>();
        if (Find(aName)) Fail(Format("RegisterClass: Class already registered \"%s\"", {aName}));
        List()->emplace_back(aName, aClass);
    }
    static void RegisterClass(const std::vector<std::string>& aNames, const TClass& aClass) {
        for (const auto& name : aNames)
            RegisterClass(name, aClass);
    }
    template <class D> static void RegisterClass(const std::string& aName) {
        RegisterClass(aName, ClassOf<D>());
    }
    template <class D> static void RegisterClass(const std::vector<std::string>& aNames) {
        RegisterClass(aNames, ClassOf<D>());
    }
    // RegisterClass<TCircle>({"circle", "round"})
    template <class D> static void RegisterClass(std::initializer_list<const char*> aNames) {
        for (const char* name : aNames)
            RegisterClass(name, ClassOf<D>());
    }

    static void UnRegisterClass(const std::string& aName) {
        if (!List()) Fail("UnRegisterClass: Empty factory, cannot unregister");
        auto& entries = *List();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (SameText(it->first, aName)) {
                entries.erase(it);
                FreeWhenEmpty();
                return;
            }
        }
        Fail("UnRegisterClass: Class not registered, cannot unregister");
    }
    // Removes every name of the class.
    static void UnRegisterClass(const TClass& aClass) {
        if (!List()) Fail("UnRegisterClass: Empty factory, cannot unregister");
        std::erase_if(*List(), [&](const TEntry& e) { return e.second == aClass; });
        FreeWhenEmpty();
    }
    template <class D> static void UnRegisterClass() { UnRegisterClass(ClassOf<D>()); }
    static void UnRegisterAll() { List().reset(); }

    static bool Registered(const std::string& aName) { return List() && Find(aName); }
    static bool Registered(const TClass& aClass) {
        if (!List()) return false;
        for (const auto& e : *List())
            if (e.second == aClass) return true;
        return false;
    }
    template <class D> static bool Registered() { return Registered(ClassOf<D>()); }

    // Every name with its class, in registration order.
    static void RegisteredClasses(TEntries* aList) {
        if (!aList) Fail("RegisteredClasses: Cannot store registered classes into a nil pointer");
        aList->clear();
        if (List()) *aList = *List();
    }

    static TClass FindClassType(const std::string& aName) {
        if (!List()) Fail("FindClassType: Empty factory, cannot create instance");
        if (const TClass* cls = Find(aName)) return *cls;
        Fail(Format("FindClassType: Class not registered \"%s\"", {aName}));
    }
    static std::unique_ptr<T> CreateInstance(const std::string& aName, Args... aArgs) {
        return DoCreateInstance(FindClassType(aName), aArgs...);
    }
    static std::unique_ptr<T> DoCreateInstance(const TClass& aClass, Args... aArgs) {
        if (!aClass.Create) Fail("DoCreateInstance: Implement DoCreateInstance in the descendant class");
        return aClass.Create(aArgs...);
    }

private:
    static std::unique_ptr<TEntries>& List() {
        static std::unique_ptr<TEntries> list; // created by the first registration
        return list;
    }
    static const TClass* Find(const std::string& aName) {
        for (const auto& e : *List())
            if (SameText(e.first, aName)) return &e.second;
        return nullptr;
    }
    static void FreeWhenEmpty() {
        if (List() && List()->empty()) List().reset();
    }
    [[noreturn]] static void Fail(const std::string& aMessage) { throw EClassFactoryException(aMessage); }
};

} // namespace foundation
