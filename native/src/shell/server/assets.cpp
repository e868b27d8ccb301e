/*
 * Serves the compiled-in web files from an index built once by the constructor. A lookup finds the
 * entry by its exact key and decompresses it into a new string at each call, as nothing is cached.
 * The index holds views and pointers into the record's storage, which therefore must outlive the
 * `Assets` object.
 */
#include "shell/server/assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace shell {
namespace {

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

// One Brotli stream into a fresh buffer; nothing when the stream is damaged.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> compressed,
                                             std::size_t size_hint) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  out.resize(size_hint > 0 ? size_hint : 4096);
  std::size_t available_in = compressed.size();
  const uint8_t* next_in = compressed.data();
  std::size_t written = 0;
  for (;;) {
    // Doubles a full buffer: with a hint of 3000 and 5000 bytes of data it grows once, to 6000,
    // and is cut to 5000 at the end. The starting size is never 0, or doubling would not help.
    if (written == out.size()) out.resize(out.size() * 2);
    std::size_t available_out = out.size() - written;
    // Worked out anew in each round, since a resize may have moved the buffer.
    auto* next_out = reinterpret_cast<uint8_t*>(out.data() + written);
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    written = out.size() - available_out;
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      if (available_in != 0) return std::nullopt;  // bytes after the stream
      out.resize(written);
      return out;
    }
    // The whole input was handed over at the start, so a call for more input means a truncated
    // stream and fails like a damaged one.
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;
  }
}

}  // namespace

Assets::Assets(AssetRecord record) : record_(record) {
  by_key_.reserve(record_.entries.size());
  // If a key occurs twice, the first entry wins.
  for (const AssetEntry& entry : record_.entries) by_key_.try_emplace(entry.key, &entry);
}

bool Assets::contains(std::string_view key) const { return by_key_.contains(key); }

std::optional<std::string> Assets::get(std::string_view key) const {
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return std::nullopt;
  return brotli_decompress(found->second->brotli, found->second->size);
}

std::vector<std::string_view> Assets::hashes_for_page(std::string_view key) const {
  std::vector<std::string_view> hashes(record_.global_script_hashes.begin(),
                                       record_.global_script_hashes.end());
  for (const PageInlineHashes& page : record_.inline_hashes) {
    // Only the first record for the page counts; a page without one gets just the global hashes.
    if (page.page == key) {
      hashes.insert(hashes.end(), page.hashes.begin(), page.hashes.end());
      break;
    }
  }
  return hashes;
}

}  // namespace shell
