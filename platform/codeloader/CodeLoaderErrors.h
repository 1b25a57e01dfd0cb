// CodeLoaderErrors: the failures of the code loader, one type per kind, each with a text that says
// what was missing or wrong.
//
// The launcher lets these escape to the task library's handler of unobserved failures, which logs
// only the text, so every text names the module, type, method or image concerned. All derive from
// CodeLoaderError; an operating-system failure (a memory file, a symbol image not kept) is a plain
// CodeLoaderError with the call's error text. A failure thrown by a game module's method is never
// wrapped in one of these: it passes to the caller unchanged.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace platform::codeloader {

class CodeLoaderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No code module of that name exists (in the modules folder, or among the loaded modules).
class ModuleNotFoundError : public CodeLoaderError {
public:
    using CodeLoaderError::CodeLoaderError;
};

class TypeNotFoundError : public CodeLoaderError {
public:
    TypeNotFoundError(std::string_view moduleName, std::string_view typeName)
        : CodeLoaderError("type '" + std::string(typeName) + "' not found in module '" +
                          std::string(moduleName) + "'") {}
};

class MethodNotFoundError : public CodeLoaderError {
public:
    MethodNotFoundError(std::string_view moduleName, std::string_view typeName, std::string_view methodName)
        : CodeLoaderError("public static method '" + std::string(methodName) + "' not found in type '" +
                          std::string(typeName) + "' of module '" + std::string(moduleName) + "'") {}
};

// The module image or the module file cannot become a loaded module: not a shared object for this
// machine, no build-id, refused by the dynamic linker, no reflection table or one of another layout.
class InvalidModuleError : public CodeLoaderError {
public:
    using CodeLoaderError::CodeLoaderError;
};

// The symbol image is not the separate debug file of the module image it came with.
class InvalidSymbolImageError : public CodeLoaderError {
public:
    using CodeLoaderError::CodeLoaderError;
};

}  // namespace platform::codeloader
