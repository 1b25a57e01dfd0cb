#include "platform/codeloader/SharedObjectLoader.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/codeloader/BuildFingerprint.h"
#include "platform/codeloader/CodeLoaderErrors.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/SymbolName.h"
#include "platform/engine/Engine.h"

namespace platform::codeloader {

using platform::engine::FileDescriptor;

namespace {

// RTLD_NOW resolves undefined functions during the open, so a missing one fails the load with a
// message instead of stopping the process at the first call. RTLD_GLOBAL lets modules opened later
// bind to this one's symbols.
constexpr int OpenFlags = RTLD_NOW | RTLD_GLOBAL;

// Once the image is verified nothing may change it: not its bytes, not its length, and no later
// call may add or drop a seal. F_SEAL_SEAL goes in the same call, so there is no moment with some
// seals set and the set still open.
constexpr int ImageSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;

// The shortest build-id that still makes a ".build-id/xx/rest.debug" path.
constexpr std::size_t MinBuildIdSize = 2;

// Parses the module image and turns a parse error into InvalidModuleError, so callers see one
// error type for a bad module. The facts it returns hold a build-id of at least two bytes, on
// which the symbol check and the lookup by build rely.
ElfFacts ReadModuleImage(std::span<const std::uint8_t> image) {
    ElfFacts facts;
    try {
        facts = ReadElfImage(image);
    } catch (const ElfFormatError& error) {
        throw InvalidModuleError(std::string("module image ") + error.what());
    }
    if (!facts.CarriesCode) throw InvalidModuleError("module image carries no code (is it a debug file?)");
    if (facts.BuildId.size() < MinBuildIdSize) throw InvalidModuleError("module image has no GNU build-id");
    return facts;
}

// Accepts only an ELF file that has debug information, no code and the module's own build-id.
void CheckSymbolImage(std::span<const std::uint8_t> image, const ElfFacts& module) {
    ElfFacts facts;
    try {
        facts = ReadElfImage(image);
    } catch (const ElfFormatError& error) {
        throw InvalidSymbolImageError(std::string("symbol image ") + error.what());
    }
    if (facts.CarriesCode)
        throw InvalidSymbolImageError("symbol image is not a separate debug file: it carries code");
    if (!facts.CarriesDebugInfo) {
        throw InvalidSymbolImageError(
            "symbol image is not a separate debug file: it carries no debug information");
    }
    // The comparison below would refuse an empty build-id too, as the module's is never empty;
    // this check gives the plainer text.
    if (facts.BuildId.empty()) throw InvalidSymbolImageError("symbol image has no GNU build-id");
    if (facts.BuildId != module.BuildId) {
        throw InvalidSymbolImageError("symbol image does not belong to the module image: its build-id is " +
                                      HexText(facts.BuildId) + ", the module's is " +
                                      HexText(module.BuildId));
    }
}

// How failure texts name an image: by the module its name note gives, and by its build-id.
std::string ImageOrigin(const ElfFacts& module, const std::string& buildId) {
    if (module.ModuleName.empty()) return "module image " + buildId;
    return "module '" + module.ModuleName + "' (image " + buildId + ")";
}

// Keeps a name from leading out of the modules folder: "Game.Main" passes, "../Game.Main" does
// not. The view is given its length 2 because a view made from the literal alone would end at the
// NUL and look only for the slash.
bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == name.npos;
}

}  // namespace

// The dlopen handle of a loaded module and, for a module from an image, the memory file behind it.
class SharedObjectLoader::SharedObject final : public ModuleHandle {
public:
    SharedObject(SystemCalls& calls, void* library, FileDescriptor image)
        : _calls(calls), _library(library), _image(std::move(image)) {}
    // The body runs before the members are destroyed, so the library is closed while _image still
    // holds its descriptor. The handle must not be null; both places that make a SharedObject
    // check that first.
    ~SharedObject() override { _calls.DlClose(_library); }

    void* Library() const noexcept { return _library; }

private:
    SystemCalls& _calls;
    void* _library;
    FileDescriptor _image;  // closed after the library, which is mapped from it
};

SharedObjectLoader::SharedObjectLoader(SharedObjectLoaderOptions options, platform::engine::FileSystem& files,
                                       SystemCalls& calls)
    : _options(std::move(options)), _files(files), _calls(calls), _symbols(_options.DebugFolder, files) {}

// Closes the newest module first, since a later module may have bound to symbols of an earlier
// one. The order in which a vector destroys its elements is not something to rely on for this.
SharedObjectLoader::~SharedObjectLoader() {
    while (!_modules.empty()) _modules.pop_back();
}

// A memory file mapped for writing, for an image written in place; sealed when it is loaded.
class SharedObjectLoader::MemoryFileImage final : public ModuleImageBuffer {
public:
    MemoryFileImage(SystemCalls& calls, FileDescriptor file, void* address, std::size_t length) noexcept
        : _calls(calls), _file(std::move(file)), _address(address), _length(length) {}
    ~MemoryFileImage() override { Unmap(); }

    std::span<std::uint8_t> Bytes() noexcept override {
        return {static_cast<std::uint8_t*>(_address), _length};
    }

    // The whole pages of the part leave the mapping now, on the writer's thread, while other parts
    // are still written; the unmap before the seal then has only the pages at the parts' borders
    // left. A failure leaves them to that unmap.
    void Written(std::span<const std::uint8_t> part) noexcept override {
        static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
        const auto mapped = reinterpret_cast<std::uintptr_t>(_address);
        const auto from = std::max(reinterpret_cast<std::uintptr_t>(part.data()), mapped);
        const auto to =
            std::min(reinterpret_cast<std::uintptr_t>(part.data() + part.size()), mapped + _length);
        const std::uintptr_t first = (from + pageSize - 1) / pageSize * pageSize;
        const std::uintptr_t end = to / pageSize * pageSize;
        if (_address != nullptr && end > first)
            _calls.DropPages(reinterpret_cast<void*>(first), static_cast<std::size_t>(end - first));
    }

    // The memory file, no longer mapped for writing, so that it can be sealed.
    FileDescriptor TakeFile() noexcept {
        // The kernel refuses F_SEAL_WRITE with EBUSY while a writable shared mapping exists, so
        // the mapping has to go first. A span taken from Bytes() earlier is dangling from here on.
        Unmap();
        return std::move(_file);
    }

private:
    void Unmap() noexcept {
        if (_address != nullptr) _calls.Unmap(_address, _length);
        // Null marks the mapping as gone. Without it the destructor would unmap the same range
        // again after TakeFile, and by then something else could be mapped there.
        _address = nullptr;
    }

    SystemCalls& _calls;
    FileDescriptor _file;
    void* _address;
    std::size_t _length;
};

ElfFacts SharedObjectLoader::CheckImages(std::span<const std::uint8_t> moduleImage,
                                         std::span<const std::uint8_t> symbolImage) {
    // The module image comes first because the symbol image is compared with its build-id.
    ElfFacts module = ReadModuleImage(moduleImage);
    CheckSymbolImage(symbolImage, module);
    return module;
}

CodeModule& SharedObjectLoader::LoadFromImages(std::span<const std::uint8_t> moduleImage,
                                               std::span<const std::uint8_t> symbolImage) {
    const ElfFacts module = CheckImages(moduleImage, symbolImage);
    if (CodeModule* loaded = FindLoadedBuild(module.BuildId)) return *loaded;
    if (!_options.DeferWrites) KeepSymbols(module.BuildId, symbolImage);
    return OpenSealed(SealedMemoryFile(HexText(module.BuildId), moduleImage), module, symbolImage);
}

std::unique_ptr<ModuleImageBuffer> SharedObjectLoader::CreateModuleImage(std::size_t length) {
    const std::string what = "a module image of " + std::to_string(length) + " bytes";
    FileDescriptor file = CreateMemoryFile("module-image", what);
    // A new memory file has length 0, and touching mapped pages beyond a file's end raises SIGBUS,
    // so it gets its full size before it is mapped.
    if (_calls.Truncate(file.Get(), static_cast<off_t>(length)) != 0)
        throw CodeLoaderError("could not size the memory file for " + what + ": " + ErrorText(errno));
    // Nothing to map for an empty image, which the checks then refuse.
    void* address = nullptr;
    if (length != 0) {
        address = _calls.MapForWriting(file.Get(), length);
        if (address == MAP_FAILED)
            throw CodeLoaderError("could not map the memory file for " + what + ": " + ErrorText(errno));
    }
    return std::make_unique<MemoryFileImage>(_calls, std::move(file), address, length);
}

CodeModule& SharedObjectLoader::LoadFromImage(std::unique_ptr<ModuleImageBuffer> moduleImage,
                                              std::span<const std::uint8_t> symbolImage) {
    auto* image = dynamic_cast<MemoryFileImage*>(moduleImage.get());
    if (image == nullptr)
        throw std::invalid_argument("the module image buffer does not come from this loader");
    const ElfFacts module = CheckImages(image->Bytes(), symbolImage);
    if (CodeModule* loaded = FindLoadedBuild(module.BuildId)) return *loaded;
    if (!_options.DeferWrites) KeepSymbols(module.BuildId, symbolImage);
    FileDescriptor file = image->TakeFile();
    Seal(file, HexText(module.BuildId));
    return OpenSealed(std::move(file), module, symbolImage);
}

CodeModule& SharedObjectLoader::OpenSealed(FileDescriptor file, const ElfFacts& module,
                                           std::span<const std::uint8_t> symbolImage) {
    const std::string path = "/proc/self/fd/" + std::to_string(file.Get());
    const std::string origin = ImageOrigin(module, HexText(module.BuildId));
    void* library = _calls.DlOpen(path.c_str(), OpenFlags);
    if (library == nullptr) {
        throw InvalidModuleError(origin +
                                 " could not be loaded: " + WithReadableUndefinedSymbol(_calls.DlError()));
    }
    // The name note is what tools read without loading; a table that names another module makes
    // the note a lie, so the image is refused.
    CodeModule& loaded = Adopt(std::make_unique<SharedObject>(_calls, library, std::move(file)), origin,
                               module.BuildId, module.ModuleName);
    StoreSymbols(loaded.Name(), module.BuildId, symbolImage);
    return loaded;
}

void SharedObjectLoader::StoreSymbols(std::string_view name, std::span<const std::uint8_t> buildId,
                                      std::span<const std::uint8_t> symbolImage) {
    if (!_options.DeferWrites) {
        RecordSymbols(name, buildId);
        return;
    }
    if (!_symbols.Enabled()) return;
    // The write outlives the caller's images: it keeps copies of its own.
    _options.DeferWrites([this, name = std::string(name),
                          buildId = std::vector(buildId.begin(), buildId.end()),
                          image = std::vector(symbolImage.begin(), symbolImage.end())] {
        KeepSymbols(buildId, image);
        RecordSymbols(name, buildId);
    });
}

FileDescriptor SharedObjectLoader::CreateMemoryFile(const std::string& name, const std::string& what) {
    // Without MFD_ALLOW_SEALING the file would start out closed to seals and Seal would fail.
    // MFD_CLOEXEC keeps the descriptor out of programs this process executes.
    FileDescriptor file(_calls, _calls.MemoryFileCreate(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (file.Get() < 0)
        throw CodeLoaderError("could not create a memory file for " + what + ": " + ErrorText(errno));
    return file;
}

FileDescriptor SharedObjectLoader::SealedMemoryFile(const std::string& buildId,
                                                    std::span<const std::uint8_t> image) {
    // The file name is only a label and need not be unique. Forty hex digits show a 20-byte
    // build-id whole; a longer one is cut.
    FileDescriptor file = CreateMemoryFile("module-" + buildId.substr(0, 40), "module image " + buildId);
    // WriteFully answers 0 on success and otherwise an error number, which goes to ErrorText
    // directly instead of errno.
    if (const int error = platform::engine::WriteFully(_calls, file.Get(), image)) {
        throw CodeLoaderError("could not write module image " + buildId +
                              " to its memory file: " + ErrorText(error));
    }
    // The bytes went in through writes, not a mapping, so nothing has to be unmapped before
    // sealing.
    Seal(file, buildId);
    return file;
}

void SharedObjectLoader::Seal(const FileDescriptor& file, const std::string& buildId) {
    if (_calls.AddSeals(file.Get(), ImageSeals) != 0) {
        throw CodeLoaderError("could not seal the memory file of module image " + buildId +
                              " against writes: " + ErrorText(errno));
    }
}

CodeModule& SharedObjectLoader::LoadByName(std::string_view name) {
    // Looks at the open modules before the name or the folder is checked, so a module loaded from
    // an image is found by name even when there is no modules folder.
    if (CodeModule* loaded = FindLoaded(name)) return *loaded;
    if (!IsPlainFileName(name)) {
        throw ModuleNotFoundError("code module '" + std::string(name) +
                                  "' not found: not a plain module name");
    }
    if (_options.ModulesFolder.empty()) {
        throw ModuleNotFoundError("code module '" + std::string(name) +
                                  "' not found: there is no modules folder");
    }
    const std::string path = ModulePath(name);
    // Separates the two failures for callers: an absent file is ModuleNotFoundError, a file that
    // is there but does not open is InvalidModuleError.
    if (!_files.Exists(path)) {
        throw ModuleNotFoundError("code module '" + std::string(name) + "' not found: no file '" + path +
                                  "'");
    }
    void* library = _calls.DlOpen(path.c_str(), OpenFlags);
    if (library == nullptr) {
        throw InvalidModuleError("code module '" + std::string(name) + "' could not be loaded from '" + path +
                                 "': " + WithReadableUndefinedSymbol(_calls.DlError()));
    }
    // The library is mapped from the file on disk, so there is no descriptor to keep. The empty
    // build-id makes Adopt find it from the loaded module, and passing the name makes a file whose
    // table declares another module fail.
    auto object = std::make_unique<SharedObject>(_calls, library, FileDescriptor());
    return Adopt(std::move(object), "code module file '" + path + "'", {}, name);
}

// At most one module can match, as Adopt refuses a second one of the same name. The pointer stays
// valid when _modules grows, because the vector holds owning pointers and not the modules
// themselves.
CodeModule* SharedObjectLoader::FindLoaded(std::string_view name) noexcept {
    auto found = std::ranges::find_if(_modules, [&](const auto& module) { return module->Name() == name; });
    return found == _modules.end() ? nullptr : found->get();
}

std::string SharedObjectLoader::ModulePath(std::string_view name) const {
    // The suffix is appended to the whole name. Replacing the extension instead would take ".Main"
    // in "Game.Main" for one and drop it.
    return (std::filesystem::path(_options.ModulesFolder) / (std::string(name) + ModuleFileSuffix)).string();
}

void SharedObjectLoader::KeepSymbols(std::span<const std::uint8_t> buildId,
                                     std::span<const std::uint8_t> symbolImage) {
    try {
        _symbols.Keep(buildId, symbolImage);
    } catch (const CodeLoaderError& error) {
        Warn(error.what());
    }
}

void SharedObjectLoader::RecordSymbols(std::string_view name, std::span<const std::uint8_t> buildId) {
    try {
        _symbols.Record(name, buildId);
    } catch (const CodeLoaderError& error) {
        Warn(error.what());
    }
}

// Uses the first outlet there is: the callback from the options, then the current engine's log,
// then stderr, so a warning is also seen when no engine runs.
void SharedObjectLoader::Warn(const std::string& text) const {
    if (_options.Warn) {
        _options.Warn(text);
    } else if (platform::engine::Engine* engine = platform::engine::Engine::CurrentOrNull()) {
        engine->GetLog().Warning(text);
    } else {
        std::fprintf(stderr, "warning %s\n", text.c_str());
    }
}

CodeModule* SharedObjectLoader::FindLoadedBuild(std::span<const std::uint8_t> buildId) noexcept {
    auto found = std::ranges::find_if(
        _modules, [&](const auto& module) { return std::ranges::equal(module->BuildId(), buildId); });
    return found == _modules.end() ? nullptr : found->get();
}

// Reads the table of a freshly opened module and takes ownership of it; on any failure `object`
// is destroyed on the way out, which closes the module again.
CodeModule& SharedObjectLoader::Adopt(std::unique_ptr<SharedObject> object, const std::string& origin,
                                      std::vector<std::uint8_t> buildId, std::string_view expectedName) {
    auto function = reinterpret_cast<ReflectionFunction>(_calls.DlSym(object->Library(), ReflectionSymbol));
    if (function == nullptr) {
        throw InvalidModuleError(origin + " exports no reflection table (no symbol '" + ReflectionSymbol +
                                 "')");
    }
    // Runs code of the module; a table declared with CODELOADER_EXPORT_MODULE is built during this
    // first call.
    const CodeModuleTable* table = function();
    if (table == nullptr) throw InvalidModuleError(origin + " returns no reflection table");
    ReflectionIndex reflection = ReflectionIndex::Read(*table, origin);
    // An empty expected name means an image without a name note, and then whatever name the table
    // gives is accepted.
    if (!expectedName.empty() && reflection.ModuleName() != expectedName) {
        throw InvalidModuleError(origin + " declares module '" + reflection.ModuleName() + "', not '" +
                                 std::string(expectedName) + "'");
    }
    // Keeps names unique in _modules. An image of the same build was already answered by
    // FindLoadedBuild, so a match here on that route is a different build of the module.
    if (CodeModule* other = FindLoaded(reflection.ModuleName())) {
        throw InvalidModuleError("module '" + reflection.ModuleName() +
                                 "' is already loaded from another build (" + HexText(other->BuildId()) +
                                 "); " + origin + " is not loaded");
    }
    // Only the LoadByName route arrives without a build-id. The table's address leads to it, so
    // this has to happen while the library is open.
    if (buildId.empty()) buildId = BuildFingerprintOf(table);
    _modules.push_back(
        std::make_unique<CodeModule>(std::move(reflection), std::move(buildId), std::move(object)));
    return *_modules.back();
}

}  // namespace platform::codeloader
