#include "package/picture_module.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include <dlfcn.h>

#ifndef SKELVOR_PICTURE_MODULE_DIR
#define SKELVOR_PICTURE_MODULE_DIR "/usr/local/lib/skelvor"
#endif
#ifndef SKELVOR_PICTURE_MODULE_FROM_BIN
#define SKELVOR_PICTURE_MODULE_FROM_BIN "../lib/skelvor"
#endif

// Defined only where the functions are linked into the program itself.
extern "C" const skelvor::PictureCodecs* skelvor_picture_codecs() __attribute__((weak));

namespace skelvor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleName = "skelvor-pictures.so";

}  // namespace

std::string default_picture_module() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    std::vector<fs::path> candidates;
    if (!ec) {
        fs::path folder = program.parent_path();
        candidates.push_back(folder / kModuleName);
        candidates.push_back((folder / SKELVOR_PICTURE_MODULE_FROM_BIN / kModuleName).lexically_normal());
    }
    candidates.push_back(fs::path(SKELVOR_PICTURE_MODULE_DIR) / kModuleName);
    for (const fs::path& candidate : candidates)
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    return candidates.front().string();
}

void PictureModule::Closer::operator()(void* handle) const { dlclose(handle); }

const PictureCodecs* PictureModule::codecs() {
    if (tried_) return codecs_;
    tried_ = true;
    if (&skelvor_picture_codecs != nullptr) return codecs_ = skelvor_picture_codecs();
    // Kept mapped after dlclose: the libraries' own exit handlers run at
    // the end of the process and must find their code.
    handle_.reset(dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!handle_) {
        const char* why = dlerror();
        problem_ = "The picture module cannot be loaded (" + std::string(why != nullptr ? why : path_) + ")";
        return nullptr;
    }
    using Entry = const PictureCodecs* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle_.get(), "skelvor_picture_codecs"));
    const PictureCodecs* table = entry != nullptr ? entry() : nullptr;
    if (table == nullptr || table->version != kPictureCodecsVersion) {
        problem_ = "The picture module " + path_ + " belongs to another build";
        return nullptr;
    }
    return codecs_ = table;
}

}  // namespace skelvor
