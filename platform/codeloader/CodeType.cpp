/*
 * Looks a method up by walking the type's list in order; the first equal name wins and none
 * throws.
 */
#include "platform/codeloader/CodeType.h"

#include "platform/codeloader/CodeLoaderErrors.h"

namespace platform::codeloader {

const CodeMethod& CodeType::FindMethod(std::string_view name) const {
    for (const CodeMethod& method : _methods) {
        if (method.Name() == name) return method;
    }
    throw MethodNotFoundError(_moduleName, _fullName, name);
}

}  // namespace platform::codeloader
