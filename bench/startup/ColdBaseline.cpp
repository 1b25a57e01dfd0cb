// cold_baseline CA_FILE VERSION_URL FORM (PACKAGE_URL DIGEST)...: the least a cold launch does, as
// one process that starts as the player does (the player's system libraries loaded, its TLS stack
// among them: libcurl over OpenSSL; one frame painted, as startup_baseline does), then: the
// version form POSTed, then each package fetched, all over one kept-alive connection, accepting
// the zstd copy a server sends as the player does (libcurl decodes it); each body
// MD5-digested as it arrives, its digest compared with the one given, and its chunk stream
// decoded with LZ4_decompress_safe into fresh memory. Nothing is written to disk or loaded.
// Exits 0 when every digest matched and every chunk decoded; prints why and exits 1 otherwise.
// The chunk framing is walked here on its own (varint flags, lengths, payload), so that the
// baseline links none of the player's package code.
#include <curl/curl.h>
#include <lz4.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/startup/FirstFrame.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Body {
    CURL* Easy = nullptr;
    EVP_MD_CTX* Md5 = nullptr;
    Bytes Data{};
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& body = *static_cast<Body*>(user);
    const std::size_t length = size * count;
    // The whole body's room at its first bytes, so that no byte is copied twice.
    curl_off_t whole = -1;
    if (body.Data.empty() &&
        curl_easy_getinfo(body.Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &whole) == CURLE_OK && whole > 0)
        body.Data.reserve(static_cast<std::size_t>(whole));
    if (body.Md5 != nullptr) EVP_DigestUpdate(body.Md5, data, length);
    body.Data.insert(body.Data.end(), data, data + length);
    return length;
}

std::uint64_t ReadVarint(const Bytes& bytes, std::size_t& at) {
    std::uint64_t value = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (at >= bytes.size()) throw std::runtime_error("truncated chunk header");
        const std::uint8_t byte = bytes[at++];
        value |= std::uint64_t{byte & 0x7fu} << shift;
        if ((byte & 0x80u) == 0) break;
    }
    return value & 0xffffffffu;
}

// The size prefix, then chunks to the end: flags, unpacked length, compressed length (when bit 0
// of the flags is set), payload.
std::unique_ptr<std::uint8_t[]> Decode(const Bytes& packed, std::size_t& unpackedLength) {
    if (packed.size() < 4) throw std::runtime_error("no size prefix");
    std::int32_t prefix = 0;
    std::memcpy(&prefix, packed.data(), 4);
    std::size_t room = prefix > 0 ? static_cast<std::size_t>(prefix) : 0;
    auto out = std::make_unique_for_overwrite<std::uint8_t[]>(room);
    std::size_t written = 0;
    for (std::size_t at = 4; at < packed.size();) {
        const std::uint64_t flags = ReadVarint(packed, at);
        const std::size_t length = ReadVarint(packed, at);
        const std::size_t stored = (flags & 1u) != 0 ? ReadVarint(packed, at) : length;
        if (at + stored > packed.size() || written + length > room)
            throw std::runtime_error("chunk out of bounds");
        if ((flags & 1u) == 0) {
            std::memcpy(out.get() + written, packed.data() + at, length);
        } else if (LZ4_decompress_safe(reinterpret_cast<const char*>(packed.data() + at),
                                       reinterpret_cast<char*>(out.get() + written), static_cast<int>(stored),
                                       static_cast<int>(length)) != static_cast<int>(length)) {
            throw std::runtime_error("corrupted block");
        }
        at += stored;
        written += length;
    }
    unpackedLength = written;
    return out;
}

std::string Hex(const unsigned char* digest, unsigned length) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned i = 0; i < length; ++i) {
        hex += Digits[digest[i] >> 4];
        hex += Digits[digest[i] & 15];
    }
    return hex;
}

void Fetch(CURL* easy, const char* url, Body& body) {
    curl_easy_setopt(easy, CURLOPT_URL, url);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (result != CURLE_OK || status != 200)
        throw std::runtime_error(std::string(url) + ": " + curl_easy_strerror(result) + ", status " +
                                 std::to_string(status));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: cold_baseline CA_FILE VERSION_URL FORM (PACKAGE_URL DIGEST)...\n");
        return 2;
    }
    if (!bench_startup::PaintFirstFrame()) return 1;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* easy = curl_easy_init();
    EVP_MD_CTX* md5 = EVP_MD_CTX_new();
    int status = 0;
    try {
        curl_easy_setopt(easy, CURLOPT_CAINFO, argv[1]);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
        Body answer{.Easy = easy};
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, argv[3]);
        Fetch(easy, argv[2], answer);
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "zstd");
        for (int i = 4; i < argc; i += 2) {
            Body package{.Easy = easy, .Md5 = md5};
            EVP_DigestInit_ex(md5, EVP_md5(), nullptr);
            Fetch(easy, argv[i], package);
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned length = 0;
            EVP_DigestFinal_ex(md5, digest, &length);
            if (Hex(digest, length) != argv[i + 1])
                throw std::runtime_error(std::string(argv[i]) + ": digest differs");
            std::size_t unpacked = 0;
            Decode(package.Data, unpacked);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cold_baseline: %s\n", error.what());
        status = 1;
    }
    EVP_MD_CTX_free(md5);
    curl_easy_cleanup(easy);
    curl_global_cleanup();
    return status;
}
