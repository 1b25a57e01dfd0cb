/*
 * Converts the names of a module's types and methods to a compact byte image and back.
 * WriteMetadataImage lays out the header, the module name, the fingerprint and the counted types
 * through Writer; ReadMetadataImage checks the header, then takes the same fields in the same
 * order through Reader. A change to one side's fields needs the same change on the other. Writing
 * reports bad input by throwing std::invalid_argument, reading by a MetadataResult. An image can
 * be written for any variant, but is read only where the variant equals the host's.
 */
#include "platform/codeloader/MetadataImage.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "platform/codeloader/ElfImage.h"
#include "platform/codeloader/MetadataImageFormat.h"

namespace platform::codeloader {

namespace {

// The smallest encodings, which bound a count by the bytes left before anything is reserved.
constexpr std::size_t MinStringSize = 2 + 1;
// A type takes at least a one-character name, 3 bytes with its length, and a 4-byte method count:
// 7 bytes.
constexpr std::size_t MinTypeSize = MinStringSize + 4;

class Writer {
public:
    void U8(std::uint8_t value) { _bytes.push_back(value); }
    void U16(std::uint16_t value) { Little(value, 2); }
    void U32(std::uint32_t value) { Little(value, 4); }
    void Bytes(std::span<const std::uint8_t> bytes) {
        _bytes.insert(_bytes.end(), bytes.begin(), bytes.end());
    }
    void String(const std::string& text) {
        // Reader::String refuses the same names, so whatever is written here can be read back.
        if (text.empty() || text.size() > MetadataMaxNameLength || text.find('\0') != text.npos) {
            throw std::invalid_argument("metadata image: name '" + text + "' does not fit the format");
        }
        // The text follows its 2-byte length with no terminator: "ab" becomes 02 00 61 62.
        U16(static_cast<std::uint16_t>(text.size()));
        _bytes.insert(_bytes.end(), text.begin(), text.end());
    }
    std::vector<std::uint8_t> Take() { return std::move(_bytes); }

private:
    void Little(std::uint32_t value, int count) {
        // Shifting fixes the byte order whatever the host's is: 0x0102 in two bytes is written as
        // 02 01.
        for (int i = 0; i < count; ++i) _bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    std::vector<std::uint8_t> _bytes;
};

// Reads fields in order; a read past the end leaves it failed and yields empty values.
class Reader {
public:
    // The offset must not exceed the size, or Left() would wrap. CheckHeader compares the size
    // with MetadataHeaderSize before either Reader is made.
    explicit Reader(std::span<const std::uint8_t> bytes, std::size_t offset)
        : _bytes(bytes), _offset(offset) {}

    bool Failed() const noexcept { return _failed; }
    bool AtEnd() const noexcept { return _offset == _bytes.size(); }
    std::size_t Left() const noexcept { return _bytes.size() - _offset; }

    std::uint32_t Little(std::size_t count) {
        // A failed Take returns an empty field, so the value is then 0.
        std::span<const std::uint8_t> field = Take(count);
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < field.size(); ++i) value |= std::uint32_t{field[i]} << (8 * i);
        return value;
    }
    std::span<const std::uint8_t> Take(std::size_t count) {
        // Failure is sticky: once set, no later read succeeds or moves the offset. Comparing with
        // Left() rather than adding to the offset avoids overflow.
        if (_failed || count > Left()) {
            _failed = true;
            return {};
        }
        auto field = _bytes.subspan(_offset, count);
        _offset += count;
        return field;
    }
    std::string String() {
        const std::size_t length = Little(2);
        auto text = Take(length);
        if (length == 0 || length > MetadataMaxNameLength || std::ranges::find(text, 0) != text.end()) {
            _failed = true;
            return {};
        }
        return {text.begin(), text.end()};
    }
    // A count of items of at least `minimumSize` bytes each; more than could fit fails the read.
    std::uint32_t Count(std::size_t minimumSize) {
        const std::uint32_t count = Little(4);
        // With 20 bytes left and items of at least 7, a count of 3 fails, since 20 / 7 is 2. A few
        // bytes therefore cannot make the caller loop over a huge count.
        if (count > Left() / minimumSize) _failed = true;
        return _failed ? 0 : count;
    }
    void Fail() noexcept { _failed = true; }

private:
    std::span<const std::uint8_t> _bytes;
    std::size_t _offset;
    bool _failed = false;
};

// The ELF files that are likely to be offered instead of a metadata image get their own answers.
MetadataResult ClassifyForeign(std::span<const std::uint8_t> bytes) {
    if (!HasElfMagic(bytes)) return MetadataResult::UnknownImageFormat;
    try {
        if (ReadElfImage(bytes).IsSeparateDebugFile()) return MetadataResult::InvalidDebugSymbolFile;
    } catch (const ElfFormatError&) {
    }
    // Reached by an ELF file that is not a separate debug file, and also by one that ReadElfImage
    // refuses, such as one for another machine.
    return MetadataResult::AotModuleImageOnly;
}

std::optional<MetadataResult> CheckHeader(std::span<const std::uint8_t> bytes, MetadataImage& image) {
    if (bytes.size() < MetadataMagic.size()) return MetadataResult::InvalidImage;
    // The magic is compared before the full header size is required, so a short foreign file is
    // still classified as what it is.
    if (!std::equal(MetadataMagic.begin(), MetadataMagic.end(), bytes.begin())) return ClassifyForeign(bytes);
    if (bytes.size() < MetadataHeaderSize) return MetadataResult::InvalidImage;
    Reader header(bytes, MetadataVersionOffset);
    if (header.Little(2) != MetadataFormatVersion) return MetadataResult::UnsupportedFormatVersion;
    // The variant goes into the image before it is compared, so after a mismatch the caller can
    // still see what the image was made for.
    image.Variant.Machine = static_cast<std::uint16_t>(header.Little(2));
    image.Variant.PointerSize = static_cast<std::uint8_t>(header.Little(1));
    image.Variant.ByteOrder = static_cast<std::uint8_t>(header.Little(1));
    if (image.Variant != MetadataVariant::Host()) return MetadataResult::FormatVariantMismatch;
    // WriteMetadataImage fills these two bytes with zero; any other value is refused.
    if (header.Little(2) != 0) return MetadataResult::InvalidImage;
    return std::nullopt;
}

void ReadBody(Reader& reader, MetadataImage& image) {
    // Reads are not checked one by one: after a failure the rest yield empty values, and
    // ReadMetadataImage tests Failed() once at the end.
    image.ModuleName = reader.String();
    const std::size_t fingerprintSize = reader.Little(1);
    // Failing before the Take below makes it return nothing, so the fingerprint stays empty.
    if (fingerprintSize == 0 || fingerprintSize > MetadataMaxFingerprintSize) reader.Fail();
    auto fingerprint = reader.Take(fingerprintSize);
    image.Fingerprint.assign(fingerprint.begin(), fingerprint.end());
    const std::uint32_t typeCount = reader.Count(MinTypeSize);
    // The failure test ends the loop at the first bad type instead of adding empty ones up to the
    // count.
    for (std::uint32_t i = 0; i < typeCount && !reader.Failed(); ++i) {
        MetadataTypeNames& type = image.Types.emplace_back();
        type.FullName = reader.String();
        const std::uint32_t methodCount = reader.Count(MinStringSize);
        for (std::uint32_t j = 0; j < methodCount && !reader.Failed(); ++j)
            type.Methods.push_back(reader.String());
    }
}

}  // namespace

MetadataVariant MetadataVariant::Host() noexcept {
    constexpr bool little = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    return {HostMachine, static_cast<std::uint8_t>(sizeof(void*)),
            static_cast<std::uint8_t>(little ? ELFDATA2LSB : ELFDATA2MSB)};
}

std::vector<MetadataTypeNames> NamesOf(const ReflectionIndex& reflection) {
    std::vector<MetadataTypeNames> types;
    for (const CodeType& type : reflection.Types()) {
        MetadataTypeNames& names = types.emplace_back();
        names.FullName = type.FullName();
        // Only the names are copied, in table order; the function pointers mean nothing outside
        // this process.
        for (const CodeMethod& method : type.Methods()) names.Methods.push_back(method.Name());
    }
    return types;
}

std::vector<std::uint8_t> WriteMetadataImage(const MetadataImage& image) {
    if (image.Fingerprint.empty() || image.Fingerprint.size() > MetadataMaxFingerprintSize) {
        throw std::invalid_argument("metadata image: the fingerprint of module '" + image.ModuleName +
                                    "' does not fit the format");
    }
    Writer writer;
    writer.Bytes(MetadataMagic);
    writer.U16(MetadataFormatVersion);
    writer.U16(image.Variant.Machine);
    writer.U8(image.Variant.PointerSize);
    writer.U8(image.Variant.ByteOrder);
    writer.U16(0);
    // A name that does not fit throws from here or from the loop below, and the bytes written so
    // far go with the writer.
    writer.String(image.ModuleName);
    writer.U8(static_cast<std::uint8_t>(image.Fingerprint.size()));
    writer.Bytes(image.Fingerprint);
    writer.U32(static_cast<std::uint32_t>(image.Types.size()));
    for (const MetadataTypeNames& type : image.Types) {
        writer.String(type.FullName);
        writer.U32(static_cast<std::uint32_t>(type.Methods.size()));
        for (const std::string& method : type.Methods) writer.String(method);
    }
    return writer.Take();
}

MetadataReadResult ReadMetadataImage(std::span<const std::uint8_t> bytes) {
    MetadataReadResult read;
    if (auto refused = CheckHeader(bytes, read.Image)) {
        // No name has been read at this point, so a refused image carries at most its variant.
        read.Result = *refused;
        return read;
    }
    Reader body(bytes, MetadataHeaderSize);
    ReadBody(body, read.Image);
    // Bytes left over after the last type also make the image invalid. The image may then be
    // partly filled, so Result must be looked at before the names are used.
    read.Result = body.Failed() || !body.AtEnd() ? MetadataResult::InvalidImage : MetadataResult::Success;
    return read;
}

}  // namespace platform::codeloader
