// fuzz_seeds: writes the committed seed corpus, fuzz/corpus/<target>/<name>, from the project's own
// writers (packages, metadata images, JSON records) and a few hand-built ELF files and hostile
// inputs. Run it after a format changes:  build/default/bin/fuzz_seeds fuzz/corpus
// Names follow the replay's rule: "accepted-" inputs must be taken, "refused-" ones refused.
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "launcher/VersionInfo.h"
#include "packages/PackagePatch.h"
#include "packages/PackageWriter.h"
#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/MetadataImage.h"
#include "platform/json/Json.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// One file of the corpus: main writes Content to <root>/Target/Name. Target is only a view, so it
// has to point at text that outlives the seed, which the string literals in the makers do.
struct Seed {
    std::string_view Target;
    std::string Name;
    Bytes Content;
};

Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Copies the parts one after another in the order given, with no separator or length between them,
// so a format that needs a length has to be handed it as a part of its own.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Works on its own copy, so the caller's bytes stay whole. A length above the size would pad with
// zeros instead of cutting, so callers pass one that is no larger.
Bytes Prefix(Bytes bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// Lowest byte first on any host: Int32(0x7fffffff) gives ff ff ff 7f.
Bytes Int32(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// Appends the value as it lies in memory, in the host's byte order and with any padding, so T has
// to be a plain struct without pointers. ElfHeader declares that same byte order, which keeps the
// two in agreement.
template <class T>
void Put(Bytes& out, const T& value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// --- chunk stream: the first byte is the entry's mode, the rest a packed container ---

game::packages::PackOptions Options(std::size_t blockSize, game::packages::Lz4Encoder encoder) {
    game::packages::PackOptions options;
    options.BlockSize = blockSize;
    options.Encoder = encoder;
    return options;
}

std::vector<Seed> ChunkStreamSeeds() {
    using game::packages::Lz4Encoder;
    using game::packages::PackContainer;
    // 221 bytes, mostly one repeated letter: they compress well, and at a block size of 64 they
    // are more than three full blocks, so the container needs several chunks.
    const Bytes squeezable = ToBytes(std::string(200, 'z') + "0123456789 and an end");
    const Bytes plain = ToBytes("stored bytes");
    auto seed = [](std::string name, std::uint8_t mode, const Bytes& container) {
        return Seed{"chunk_stream", std::move(name), Join({{mode}, container})};
    };
    // The hand-built containers are a four-byte size, then chunks: flags, unpacked length, packed
    // length when the chunk is compressed, and the bytes. {0, 3, 'a', 'b', 'c'} is thus a stored
    // chunk of three. Lengths are varints of seven bits a byte, so ff ff ff ff 07 claims
    // 0x7fffffff bytes where one follows. In the corrupted block the LZ4 token 0xf0 and its two ff
    // bytes promise at least 15 + 255 + 255 = 525 literals, and the block ends there.
    return {
        seed("accepted-stored", 7, PackContainer(plain)),
        seed("accepted-compressed-blocks", 1, PackContainer(squeezable, Options(64, Lz4Encoder::Fast))),
        seed("accepted-high-compression", 0x85,
             PackContainer(squeezable,
                           Options(game::packages::DefaultBlockSize, Lz4Encoder::HighCompression))),
        seed("accepted-empty-stream", 0, Int32(0)),
        seed("accepted-huge-size-prefix", 7, Join({Int32(0x7fffffff), {0, 3, 'a', 'b', 'c'}})),
        // Three literals take a token byte more than they are, as bytes that do not compress do.
        seed("accepted-block-longer-than-its-bytes", 7, Join({Int32(3), {1, 3, 4, 0x30, 'a', 'b', 'c'}})),
        seed("refused-no-size-prefix", 7, {1, 0}),
        seed("refused-huge-chunk-length-one-byte", 7,
             Join({Int32(1), {0, 0xff, 0xff, 0xff, 0xff, 0x07, 'x'}})),
        seed("refused-huge-compressed-length", 7,
             Join({Int32(1), {1, 0xff, 0xff, 0xff, 0xff, 0x07, 1, 'x'}})),
        seed("refused-varint-overflow", 7, Join({Int32(0), Bytes(30, 0xff)})),
        seed("refused-varint-cut", 7, Join({Int32(0), {0x80, 0x80, 0x80}})),
        seed("refused-multi-pass", 7, Join({Int32(3), {5, 3, 2, 0x20, 'a'}})),
        seed("refused-corrupted-block", 7, Join({Int32(10), {1, 10, 3, 0xf0, 0xff, 0xff}})),
    };
}

// --- package layouts: unpacked data ---

std::vector<Seed> PackageImageSeeds() {
    const Bytes first = ToBytes("first image");
    const Bytes second = ToBytes("second");
    // These spans own nothing: first and second have to stay alive and unchanged until
    // LayoutMetadataPackage below has copied them into its layout.
    const std::span<const std::uint8_t> images[] = {first, second};
    auto seed = [](std::string name, Bytes content) {
        return Seed{"package_images", std::move(name), content};
    };
    // The refused lengths each break a different rule: 0xffffffff is -1 as a signed 32-bit number,
    // 100 promises far more than the two bytes that follow it, and {1, 0} ends inside a four-byte
    // field.
    return {
        seed("accepted-code-package",
             game::packages::LayoutCodePackage(ToBytes("module"), ToBytes("symbols"))),
        seed("accepted-empty-images", game::packages::LayoutCodePackage({}, {})),
        seed("accepted-metadata-package", game::packages::LayoutMetadataPackage(images)),
        seed("refused-negative-image-length", Join({Int32(1), Int32(0xffffffff)})),
        seed("refused-image-past-end", Join({Int32(2), Int32(100), ToBytes("ab")})),
        seed("refused-length-cut", {1, 0}),
    };
}

// --- ELF images, laid out by hand: header, contents, names, section table ---

ElfW(Ehdr) ElfHeader(std::uint16_t type = ET_DYN, std::uint16_t machine = platform::codeloader::HostMachine) {
    // Zeroed first, so the header names no section table and no program headers until a caller
    // fills in their offsets and counts.
    ElfW(Ehdr) header{};
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    // Class and byte order are the host's, because the ElfW structures that follow are sized and
    // written for the host too.
    header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = type;
    header.e_machine = machine;
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof(ElfW(Ehdr));
    return header;
}

// Gives the module, the debug file and the segments-only image the same build id, so they pass as
// parts of one build.
Bytes BuildIdNote() {
    Bytes note;
    // Name size 4 ("GNU" and its NUL) and descriptor size 8 have to match the bytes below. Both
    // are multiples of four, so the note needs no padding between or after them.
    Put(note, ElfW(Nhdr){4, 8, NT_GNU_BUILD_ID});
    const Bytes rest = {'G', 'N', 'U', 0, 0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04};
    note.insert(note.end(), rest.begin(), rest.end());
    return note;
}

struct ElfSection {
    std::string Name;
    std::uint32_t Type;
    std::uint64_t Flags;
    Bytes Contents;  // for SHT_NOBITS only its size counts
};

// Room for the header is kept at the front and filled in last, since the section table's offset
// and count are known only once the contents are laid out. Contents follow each other without
// padding, so a section that needs alignment relies on the lengths before it.
Bytes ElfWithSections(const std::vector<ElfSection>& sections, ElfW(Ehdr) header = ElfHeader()) {
    Bytes out(sizeof(ElfW(Ehdr)));
    // The leading NUL makes name offset 0 the empty name, and the table likewise starts with the
    // all-zero entry that ELF reserves as section 0.
    std::string names(1, '\0');
    std::vector<ElfW(Shdr)> table(1);
    auto add = [&](const ElfSection& section) {
        ElfW(Shdr) entry{};
        // The offset is taken before the name is appended: in ElfModule, .text gets 1 and
        // .note.gnu.build-id gets 1 + 6 = 7.
        entry.sh_name = static_cast<std::uint32_t>(names.size());
        names += section.Name + '\0';
        entry.sh_type = section.Type;
        entry.sh_flags = section.Flags;
        entry.sh_offset = out.size();
        entry.sh_size = section.Contents.size();
        entry.sh_addralign = 4;
        if (section.Type != SHT_NOBITS)
            out.insert(out.end(), section.Contents.begin(), section.Contents.end());
        table.push_back(entry);
    };
    for (const ElfSection& section : sections) add(section);
    names += ".shstrtab";
    names += '\0';
    add({".shstrtab", SHT_STRTAB, 0, ToBytes(names)});
    header.e_shoff = out.size();
    header.e_shentsize = sizeof(ElfW(Shdr));
    // The count includes the reserved entry, and the name table is the last one added: ElfModule
    // has 4 sections with the names at index 3.
    header.e_shnum = static_cast<std::uint16_t>(table.size());
    header.e_shstrndx = static_cast<std::uint16_t>(table.size() - 1);
    for (const ElfW(Shdr) & entry : table) Put(out, entry);
    // Overwrites the room kept at the start. The type and machine the caller chose come through
    // unchanged, as only the section table's fields were set here.
    std::memcpy(out.data(), &header, sizeof header);
    return out;
}

// Sixteen bytes, a multiple of four, so the build-id note placed right after them stays aligned to
// four.
const Bytes Code(16, 0xc3);

// The header is a parameter so that a refused seed can change the type or the machine alone and
// keep the rest as in the accepted module.
Bytes ElfModule(ElfW(Ehdr) header = ElfHeader()) {
    return ElfWithSections({{".text", SHT_PROGBITS, SHF_ALLOC | SHF_EXECINSTR, Code},
                            {".note.gnu.build-id", SHT_NOTE, SHF_ALLOC, BuildIdNote()}},
                           header);
}

// Here .text keeps its size and flags but has no bytes in the file, as in a separate debug file,
// and .debug_info is not marked as loaded.
Bytes ElfDebugFile() {
    return ElfWithSections({{".text", SHT_NOBITS, SHF_ALLOC | SHF_EXECINSTR, Code},
                            {".note.gnu.build-id", SHT_NOTE, SHF_ALLOC, BuildIdNote()},
                            {".debug_info", SHT_PROGBITS, 0, ToBytes("debug entries")}});
}

// A module stripped of its section table: an executable load segment and a note segment.
Bytes ElfSegmentsOnly() {
    ElfW(Ehdr) header = ElfHeader();
    header.e_phoff = sizeof(ElfW(Ehdr));
    header.e_phentsize = sizeof(ElfW(Phdr));
    header.e_phnum = 2;
    // Contents start right after the header and both program headers. With 64-bit structures that
    // is 64 + 2 * 56 = 176, so the code lies at 176 and the note at 192.
    const std::size_t contents = sizeof(ElfW(Ehdr)) + 2 * sizeof(ElfW(Phdr));
    const Bytes note = BuildIdNote();
    ElfW(Phdr) load{};
    load.p_type = PT_LOAD;
    load.p_flags = PF_R | PF_X;
    load.p_offset = contents;
    load.p_filesz = Code.size();
    ElfW(Phdr) notes{};
    notes.p_type = PT_NOTE;
    notes.p_offset = contents + Code.size();
    notes.p_filesz = note.size();
    notes.p_align = 4;
    // This order has to follow the offsets set above: header, load segment, note segment, then the
    // code and the note.
    Bytes out;
    Put(out, header);
    Put(out, load);
    Put(out, notes);
    return Join({out, Code, note});
}

std::vector<Seed> ElfSeeds() {
    ElfW(Ehdr) outside = ElfHeader();
    // The table is said to start at 1 MiB, while the file is nothing but this header, so a reader
    // that trusted the offset would read far past the end.
    outside.e_shoff = 1u << 20;
    outside.e_shentsize = sizeof(ElfW(Shdr));
    outside.e_shnum = 3;
    Bytes tableOutside(sizeof outside);
    std::memcpy(tableOutside.data(), &outside, sizeof outside);
    auto seed = [](std::string name, Bytes content) { return Seed{"elf_image", std::move(name), content}; };
    // HostMachine + 1 differs from the host whatever the build is for, and a cut at 40 bytes is
    // shorter than the ELF header of either class (52 or 64).
    return {
        seed("accepted-module", ElfModule()),
        seed("accepted-debug-file", ElfDebugFile()),
        seed("accepted-segments-only", ElfSegmentsOnly()),
        seed("refused-other-machine", ElfModule(ElfHeader(ET_DYN, platform::codeloader::HostMachine + 1))),
        seed("refused-executable", ElfModule(ElfHeader(ET_EXEC))),
        seed("refused-header-cut", Prefix(ElfModule(), 40)),
        seed("refused-section-table-outside", tableOutside),
        seed("refused-not-elf", ToBytes("this is not a module")),
    };
}

// --- metadata images ---

platform::codeloader::MetadataImage SampleMetadata() {
    // One type with methods and one without, so both shapes of a type's list are written. The
    // fingerprint is the same eight bytes as the descriptor in BuildIdNote.
    platform::codeloader::MetadataImage image;
    image.Variant = platform::codeloader::MetadataVariant::Host();
    image.ModuleName = "Engine.Core";
    image.Fingerprint = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x02, 0x03, 0x04};
    image.Types = {{"Engine.Core.Boot", {"Start", "Stop"}}, {"Engine.Core.Clock", {}}};
    return image;
}

std::vector<Seed> MetadataSeeds() {
    using platform::codeloader::WriteMetadataImage;
    const Bytes valid = WriteMetadataImage(SampleMetadata());
    platform::codeloader::MetadataImage bare = SampleMetadata();
    bare.Types.clear();
    platform::codeloader::MetadataImage foreign = SampleMetadata();
    foreign.Variant.Machine = platform::codeloader::HostMachine + 1;
    Bytes otherVersion = valid;
    otherVersion[4] = 2;
    // Built from the image without types because its type count is then the last four bytes:
    // filled with ff they claim 0xffffffff types with nothing after them. With types present, the
    // same four bytes would belong to the last type.
    Bytes hugeCount = WriteMetadataImage(bare);
    std::fill(hugeCount.end() - 4, hugeCount.end(), 0xff);
    auto seed = [](std::string name, Bytes content) {
        return Seed{"metadata_image", std::move(name), content};
    };
    return {
        seed("accepted-module", valid),
        seed("accepted-no-types", WriteMetadataImage(bare)),
        seed("refused-other-variant", WriteMetadataImage(foreign)),
        seed("refused-other-version", otherVersion),
        seed("refused-cut", Prefix(valid, valid.size() - 1)),
        seed("refused-trailing-byte", Join({valid, {0}})),
        seed("refused-huge-type-count", hugeCount),
        seed("refused-unknown-format", ToBytes("not an image")),
        seed("refused-elf-module", ElfModule()),
        seed("refused-elf-debug-file", ElfDebugFile()),
    };
}

// --- version answers ---

std::vector<Seed> VersionSeeds() {
    game::launcher::VersionInfo answer;
    answer.retcode = 0;
    answer.platform = 1;
    answer.serverVersion = "1.4.2";
    answer.resVersion = 42;
    answer.manifest = "manifest_42";
    answer.asmCore = "0123456789abcdef0123456789abcdef";
    answer.asmMain = "fedcba9876543210fedcba9876543210";
    answer.asmMetas = "metas42";
    answer.url = "https://game.test/";
    answer.wss = "wss://game.test/socket";
    // 100000 arrays inside each other, closed properly, so only the depth is at fault; a reader
    // that recursed once a level without a limit could run out of stack.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Grows by whole paragraphs until it holds at least 256 KiB, so the last one may take it
    // slightly over.
    std::string page = "<html><body>";
    while (page.size() < (256u << 10)) page += "<p>502 Bad Gateway</p>";
    auto seed = [](std::string name, std::string_view text) {
        return Seed{"version_info", std::move(name), ToBytes(text)};
    };
    // The texts with a raw NUL give their length (17 and 14), since a view made from a plain
    // literal would stop at the NUL and lose the very byte being tried. 4294967297 is 2^32 + 1,
    // which a careless cut to 32 bits would turn into 1, while 1e2 and 12.0 are whole numbers in
    // another spelling and are taken.
    return {
        seed("accepted-answer", platform::json::WriteRecord(answer)),
        seed("accepted-nulls", R"({"retcode":0,"asmCore":null,"url":null})"),
        seed("accepted-escaped-nul", R"({"asmCore":"a\u0000b"})"),
        seed("accepted-number-forms", R"({"retcode":1e2,"platform":12.0,"resVersion":-2147483648})"),
        seed("refused-empty", ""),
        seed("refused-not-json", "<html>502 Bad Gateway</html>"),
        seed("refused-array", "[1,2,3]"),
        seed("refused-huge-text", page),
        seed("refused-deep-arrays", R"({"asmCore":)" + deep + "}"),
        seed("refused-out-of-range", R"({"retcode":4294967297})"),
        seed("refused-number-overflow", R"({"resVersion":1e400})"),
        seed("refused-fraction", R"({"isAuditing":1.5})"),
        seed("refused-bool-as-number", R"({"isPre":true})"),
        seed("refused-wrong-type", R"({"asmCore":5})"),
        seed("refused-raw-nul", std::string_view("{\"asmCore\":\"a\0b\"}", 17)),
        seed("refused-nul-after-object", std::string_view("{\"retcode\":0}\0", 14)),
        seed("refused-invalid-utf8", "{\"asmCore\":\"\xe9t\xe9\"}"),
        seed("refused-lone-surrogate", R"({"asmCore":"\ud800"})"),
    };
}

// --- the launch log's composers, in FuzzInput's fields ---

class Fields {
public:
    Fields& Byte(std::uint8_t value) {
        _bytes.push_back(value);
        return *this;
    }
    // Lowest byte first: Number(404, 2) gives 94 01. byteCount may be at most 8, as a larger one
    // would shift past the value's 64 bits.
    Fields& Number(std::uint64_t value, int byteCount) {
        for (int index = 0; index < byteCount; ++index) Byte(static_cast<std::uint8_t>(value >> (8 * index)));
        return *this;
    }
    // The length goes first in two bytes, so a text may be at most 65535 bytes long. NULs inside
    // it are kept, because nothing looks for an end mark.
    Fields& Text(std::string_view text) {
        Number(text.size(), 2);
        _bytes.insert(_bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Moves the bytes out, so it is the last call on a builder.
    Bytes Take() { return std::move(_bytes); }

private:
    Bytes _bytes;
};

// Method, url, retry count, category, presence bits (1 body, 2 headers), response code, error text.
Fields Request(std::string_view method, std::string_view url, std::uint8_t result, std::uint8_t presence,
               std::uint64_t code, std::string_view error) {
    // Field order is the format, as nothing in the bytes names a field. When presence has bit 1
    // the caller appends the body text next, and for bit 2 then a header count and that many name
    // and value pairs.
    Fields fields;
    fields.Text(method).Text(url).Number(2, 4).Byte(result).Byte(presence).Number(code, 8).Text(error);
    return fields;
}

// Closes the input with the fields that follow the request, so a body and headers have to be
// appended before this. It works on its own copy and leaves the caller's builder as it was.
Bytes Report(Fields fields, std::string_view message) {
    return fields.Byte(1).Text("1.4.2").Text("404").Text("player 7").Text(message).Take();
}

std::vector<Seed> LaunchReportSeeds() {
    Fields headers = Request("GET", "https://cdn.test/assemblies/asm_Game.Core.bytes", 1, 3, 404,
                             "HTTP/1.1 404 Not Found");
    // Presence 3 promises a body and headers, so the body text comes first and then the count,
    // which has to equal the five pairs of the loop below.
    headers.Text("<html>not found</html>").Byte(5);
    // The first pair is spelled out so that the list's element type can be deduced for the others.
    // "Via" and "via" differ only in case.
    for (const auto& [name, value] : {std::pair{"Content-Type", "text/html"},
                                      {"Set-Cookie", "session=1"},
                                      {"Via", "a"},
                                      {"Link", "x"},
                                      {"via", "b"}}) {
        headers.Text(name).Text(value);
    }
    Fields latin1 = Request("P\xd6ST", "https://log.test/\xe9", 2, 3, 500, "HTTP/1.1 500 \xe9rror");
    // The length 20 is given because the literal has a NUL in it: 12 bytes before, the NUL and 7
    // after.
    latin1.Text(std::string_view("body with a \0 inside", 20))
        .Byte(2)
        .Text("X-\xe9")
        .Text("caf\xe9")
        .Text("set-cookie")
        .Text("s=2");
    auto seed = [](std::string name, Bytes content) {
        return Seed{"launch_report", std::move(name), content};
    };
    // The connection error has presence 0, so neither body nor header count is written and the
    // closing fields follow its error text directly.
    return {
        seed("accepted-protocol-error-with-headers", Report(headers, "[GET][0] Result:ProtocolError")),
        seed("accepted-latin1-bytes", Report(latin1, "caf\xe9 & more=1")),
        seed("accepted-connection-error",
             Report(Request("POST", "https://platform.test/prd/platform/version/getVersion", 0, 0, 0,
                            "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server"),
                    "")),
    };
}

// --- package patches: two bytes of reference length, the reference, the patch ---

std::vector<Seed> PackagePatchSeeds() {
    // Both containers unpack to the same 300-byte run with a different ending, so the patch joins
    // two related builds of unequal length.
    const Bytes reference = game::packages::PackContainer(ToBytes(std::string(300, 'r') + "old function"));
    const Bytes target = game::packages::PackContainer(ToBytes(std::string(300, 'r') + "new function!"));
    const Bytes patch = game::packages::MakePatch(reference, target);
    // Two bytes, lowest first, tell where the reference ends and the patch begins, so the packed
    // reference has to stay below 65536 bytes.
    const Bytes length = {static_cast<std::uint8_t>(reference.size()),
                          static_cast<std::uint8_t>(reference.size() >> 8)};
    Bytes flipped = patch;
    flipped[flipped.size() - 6] ^= 0x10;
    // One bit differs and the size does not, so the length prefix still splits the input correctly
    // and only the reference's content is wrong for the patch.
    Bytes otherReference = reference;
    otherReference[10] ^= 1;
    auto seed = [](std::string name, Bytes content) {
        return Seed{"package_patch", std::move(name), content};
    };
    // An empty reference is written as length {0, 0} with the patch right behind it. The last seed
    // drops the patch's first 48 bytes and keeps what follows.
    return {
        seed("accepted-patch", Join({length, reference, patch})),
        seed("accepted-from-nothing", Join({{0, 0}, game::packages::MakePatch({}, target)})),
        seed("refused-other-reference", Join({length, otherReference, patch})),
        seed("refused-flipped-byte", Join({length, reference, flipped})),
        seed("refused-cut", Join({length, reference, Prefix(patch, patch.size() - 3)})),
        seed("refused-no-header", Join({length, reference, Bytes(patch.begin() + 48, patch.end())})),
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds <corpus folder>\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    // The makers share one signature, which lets them stand in one list; a new target's maker has
    // to be added here or its seeds are not written.
    for (auto make : {ChunkStreamSeeds, PackageImageSeeds, ElfSeeds, MetadataSeeds, VersionSeeds,
                      LaunchReportSeeds, PackagePatchSeeds}) {
        for (const Seed& seed : make()) {
            const std::filesystem::path folder = root / seed.Target;
            std::filesystem::create_directories(folder);
            // Binary mode keeps the bytes exact. A file of the same name is replaced, but one
            // whose seed was renamed or removed stays in the folder and has to be deleted by hand.
            std::ofstream(folder / seed.Name, std::ios::binary)
                .write(reinterpret_cast<const char*>(seed.Content.data()),
                       static_cast<std::streamsize>(seed.Content.size()));
        }
    }
    return 0;
}
