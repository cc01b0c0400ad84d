// DesDecryptHex on the longest stored body form (604 blocks), beside OpenSSL's DES-ECB deciphering the same
// ciphertext bytes, in one run.
#include "Unit_DESCrypt.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Blocks = 604;
const std::string Key = "9081726";

// Builds 604 * 8 - 3 = 4,829 bytes with no zero byte, so DesEncryptHex pads 3 zero bytes to 4,832
// bytes (604 blocks) and DesDecryptHex, cutting at the first zero, gives back exactly this body.
std::string bodyOf604Blocks() {
    std::string body;
    while (body.size() < Blocks * 8 - 3)
        body += "\xC3\xCE\xBC\xFB"; // GBK for a dream-dictionary pair of characters
    body.resize(Blocks * 8 - 3);
    return body;
}

// Takes two hex digits per byte; DesEncryptHex always writes 16 digits per block, so the length is
// even.
std::vector<unsigned char> bytesOf(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

void BM_DesDecryptHex(benchmark::State& state) {
    // Enciphered once outside the timed loop; each iteration deciphers all 9,664 hex digits.
    const std::string hex = DesEncryptHex(bodyOf604Blocks(), Key);
    std::string result;
    for (auto _ : state) {
        DesDecryptHex(hex, Key, result);
        benchmark::DoNotOptimize(result.data());
    }
    if (result != bodyOf604Blocks())
        state.SkipWithError("DesDecryptHex gave a different body");
    state.SetBytesProcessed(state.iterations() * Blocks * 8);
}
BENCHMARK(BM_DesDecryptHex);

void BM_OpenSslDesEcbDecrypt(benchmark::State& state) {
    // Single DES lives in OpenSSL 3's legacy provider.
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Once any provider is loaded explicitly, OpenSSL 3 no longer loads the default one by itself,
    // so both are loaded; being static, this happens once per process.
    static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    if (!legacy || !base) {
        state.SkipWithError("OpenSSL legacy provider not available");
        return;
    }
    DesKey key;
    // The folded key DesEncryptHex used, passed to OpenSSL as the raw 8-byte DES key.
    FoldKey(Key, key);
    const auto cipherText = bytesOf(DesEncryptHex(bodyOf604Blocks(), Key));
    // Eight spare bytes leave room for anything EVP_DecryptFinal_ex writes.
    std::vector<unsigned char> plain(cipherText.size() + 8);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                        EVP_CIPHER_CTX_free);
    for (auto _ : state) {
        int written = 0, last = 0;
        EVP_DecryptInit_ex(ctx.get(), EVP_des_ecb(), nullptr, key.data(), nullptr);
        // The ciphertext is zero-padded, not PKCS#7-padded, so padding checks must be off or the
        // final call would reject the last block.
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        EVP_DecryptUpdate(ctx.get(), plain.data(), &written, cipherText.data(),
                          static_cast<int>(cipherText.size()));
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + written, &last);
        benchmark::DoNotOptimize(plain.data());
    }
    // Compares only the first 4,829 bytes, leaving out the 3 zero pad bytes that DesDecryptHex
    // trims.
    if (std::string(reinterpret_cast<const char*>(plain.data()), Blocks * 8 - 3) != bodyOf604Blocks())
        state.SkipWithError("OpenSSL gave a different body");
    state.SetBytesProcessed(state.iterations() * Blocks * 8);
}
BENCHMARK(BM_OpenSslDesEcbDecrypt);

} // namespace

BENCHMARK_MAIN();
