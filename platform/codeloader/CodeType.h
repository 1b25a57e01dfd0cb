// CodeType and CodeMethod: a type of a loaded module, found by its full name, and one of its public
// static methods.
//
// Both are plain values copied from the module's reflection table when the module was loaded; the
// function a CodeMethod calls lives in the module's code, so a CodeMethod may be invoked only while
// the module that it came from stays loaded (for the loader's lifetime). Main thread, like the loader.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codeloader {

class CodeMethod {
public:
    CodeMethod(std::string name, void (*function)()) : _name(std::move(name)), _function(function) {}

    const std::string& Name() const noexcept { return _name; }

    // Calls the method as a static method with no arguments. A failure the method throws passes to
    // the caller unchanged.
    void Invoke() const { _function(); }

private:
    std::string _name;
    void (*_function)();
};

class CodeType {
public:
    CodeType(std::string moduleName, std::string fullName, std::vector<CodeMethod> methods)
        : _moduleName(std::move(moduleName)), _fullName(std::move(fullName)), _methods(std::move(methods)) {}

    const std::string& FullName() const noexcept { return _fullName; }
    const std::string& ModuleName() const noexcept { return _moduleName; }
    std::span<const CodeMethod> Methods() const noexcept { return _methods; }

    // On success returns the public static method of that name; on failure throws
    // MethodNotFoundError naming the method, this type and its module.
    const CodeMethod& FindMethod(std::string_view name) const;

private:
    std::string _moduleName;
    std::string _fullName;
    std::vector<CodeMethod> _methods;
};

}  // namespace platform::codeloader
