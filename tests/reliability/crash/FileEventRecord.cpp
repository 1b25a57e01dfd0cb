/*
 * Turns a recorded log of file calls back into FileRecord values. ReadFileRecords takes the text
 * record line by line and hands the tab-separated fields to one Reader, which fetches written
 * bytes from a companion file named after the record. The Reader remembers the path behind each
 * open descriptor, so lines must be parsed in the order they were recorded. A malformed line ends
 * the whole read with an exception.
 */
#include "tests/reliability/crash/FileEventRecord.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace reliability {

namespace {

constexpr std::array Operations{FileOperation::Open,   FileOperation::Create,    FileOperation::Write,
                                FileOperation::Sync,   FileOperation::Close,     FileOperation::Rename,
                                FileOperation::Unlink, FileOperation::MakeFolder};

// A tab inside a path splits it in two, and an empty field at the end of a line is dropped; Parse
// then rejects the line by its field count.
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, '\t');) fields.push_back(field);
    return fields;
}

// The fields a line of the operation holds after its name and result.
std::size_t FieldCount(FileOperation operation) {
    switch (operation) {
        case FileOperation::Open:
        case FileOperation::Create:
            return 3;
        case FileOperation::Write:
            return 4;
        case FileOperation::Rename:
            return 2;
        default:
            return 1;
    }
}

// Holds state across lines: the open bytes file and the descriptor table. One record needs one
// Reader from its first line to its last.
class Reader {
public:
    explicit Reader(const std::filesystem::path& record)
        : _bytes(record.string() + std::string(RecordBytesSuffix), std::ios::binary) {}

    FileRecord Parse(const std::vector<std::string>& fields) {
        FileRecord call;
        const auto operation = std::find_if(Operations.begin(), Operations.end(),
                                            [&](FileOperation each) { return fields[0] == NameOf(each); });
        if (operation == Operations.end()) throw std::invalid_argument("unknown operation");
        call.Operation = *operation;
        call.Succeeded = fields[1] == "ok";
        // Must come before the switch, which indexes fields unchecked. A write needs 2 + 4 = 6
        // fields: name, result, descriptor, offset, length and position in the bytes file.
        if (fields.size() != 2 + FieldCount(call.Operation)) throw std::invalid_argument("wrong field count");
        switch (call.Operation) {
            case FileOperation::Open:
            case FileOperation::Create:
                call.Descriptor = std::stoi(fields[2]);
                call.Flags = std::stoi(fields[3]);
                call.Path = fields[4];
                // A failed open gives no usable descriptor, so it is not remembered. A reused
                // number takes the newer path.
                if (call.Succeeded) _paths[call.Descriptor] = call.Path;
                break;
            case FileOperation::Write:
                OnDescriptor(call, fields[2]);
                call.Offset = std::stoull(fields[3]);
                // The position comes last on the line but first in this call.
                call.Bytes = ReadBytes(std::stoull(fields[5]), std::stoull(fields[4]));
                break;
            case FileOperation::Sync:
                OnDescriptor(call, fields[2]);
                break;
            case FileOperation::Close:
                OnDescriptor(call, fields[2]);
                // Forgotten only after OnDescriptor has filled in the path; later use of the
                // number is rejected until another open.
                _paths.erase(call.Descriptor);
                break;
            case FileOperation::Rename:
                call.Path = fields[2];
                call.Target = fields[3];
                break;
            case FileOperation::Unlink:
            case FileOperation::MakeFolder:
                call.Path = fields[2];
                break;
        }
        return call;
    }

private:
    void OnDescriptor(FileRecord& call, const std::string& field) {
        call.Descriptor = std::stoi(field);
        const auto found = _paths.find(call.Descriptor);
        if (found == _paths.end()) throw std::invalid_argument("a descriptor that was never opened");
        call.Path = found->second;
    }

    std::vector<std::uint8_t> ReadBytes(std::uint64_t at, std::uint64_t length) {
        std::vector<std::uint8_t> bytes(length);
        _bytes.seekg(static_cast<std::streamoff>(at));
        _bytes.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length));
        // Set by a short read, and also when the bytes file could not be opened, which therefore
        // shows up at the first write.
        if (!_bytes) throw std::invalid_argument("the bytes file ends early");
        return bytes;
    }

    std::ifstream _bytes;
    std::map<int, std::string> _paths;
};

}  // namespace

// A write of 512 bytes at offset 4096 ends in " @4096+512", with " (failed)" after it if the call
// failed.
std::string FileRecord::Describe() const {
    std::string text = std::string(NameOf(Operation)) + " " + Path;
    if (Operation == FileOperation::Rename) text += " -> " + Target;
    if (Operation == FileOperation::Write)
        text += " @" + std::to_string(Offset) + "+" + std::to_string(Bytes.size());
    return Succeeded ? text : text + " (failed)";
}

std::vector<FileRecord> ReadFileRecords(const std::filesystem::path& record) {
    std::ifstream file(record);
    if (!file) throw std::runtime_error("no record file " + record.string());
    Reader reader(record);
    std::vector<FileRecord> calls;
    std::size_t number = 0;
    for (std::string line; std::getline(file, line);) {
        ++number;
        // Number conversion errors from std::stoi and std::stoull are caught here too, so they
        // also carry the record's path, the line number and the line.
        try {
            const auto fields = Split(line);
            // Parse reads the name and the result before it checks the full count.
            if (fields.size() < 2) throw std::invalid_argument("too few fields");
            calls.push_back(reader.Parse(fields));
        } catch (const std::exception& e) {
            throw std::runtime_error(record.string() + ":" + std::to_string(number) + ": " + e.what() + ": " +
                                     line);
        }
    }
    return calls;
}

}  // namespace reliability
