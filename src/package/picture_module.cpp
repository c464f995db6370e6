#include "package/picture_module.h"

#include <algorithm>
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

// Defined only where the functions are linked into the program itself:
// declared again to make the reference weak.
extern "C" const skelvor::PictureCodecs* skelvor_picture_codecs()  // NOLINT(readability-redundant-declaration)
    __attribute__((weak));

namespace skelvor {
namespace {

namespace fs = std::filesystem;

constexpr const char* kModuleName = "skelvor-pictures.so";

}  // namespace

std::vector<std::string> default_picture_modules() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    std::vector<fs::path> candidates;
    if (!ec) {
        fs::path folder = program.parent_path();
        candidates.push_back(folder / kModuleName);
        candidates.push_back((folder / SKELVOR_PICTURE_MODULE_FROM_BIN / kModuleName).lexically_normal());
    }
    candidates.push_back(fs::path(SKELVOR_PICTURE_MODULE_DIR) / kModuleName);
    std::vector<std::string> places;
    for (const fs::path& candidate : candidates)
        if (std::find(places.begin(), places.end(), candidate.string()) == places.end())
            places.push_back(candidate.string());
    return places;
}

void PictureModule::Closer::operator()(void* handle) const { dlclose(handle); }

const PictureCodecs* PictureModule::codecs() {
    if (tried_) return codecs_;
    tried_ = true;
    if (&skelvor_picture_codecs != nullptr) return codecs_ = skelvor_picture_codecs();
    // The first place that holds a file is the module: a broken one there
    // is reported, not passed over for an older one further on.
    std::string looked;
    for (const std::string& place : places_) {
        std::error_code ec;
        if (!fs::is_regular_file(place, ec)) {
            looked += place + ": not found; ";
            continue;
        }
        // Kept mapped after dlclose: the libraries' own exit handlers run
        // at the end of the process and must find their code.
        handle_.reset(dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
        if (!handle_) {
            const char* why = dlerror();
            problem_ = "The picture module cannot be loaded (" + looked + (why != nullptr ? why : place) + ")";
            return nullptr;
        }
        using Entry = const PictureCodecs* (*)();
        auto entry = reinterpret_cast<Entry>(dlsym(handle_.get(), "skelvor_picture_codecs"));
        const PictureCodecs* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr || table->version != kPictureCodecsVersion) {
            problem_ = "The picture module " + place + " belongs to another build";
            return nullptr;
        }
        return codecs_ = table;
    }
    if (looked.ends_with("; ")) looked.resize(looked.size() - 2);
    problem_ = "The picture module cannot be loaded (" + looked + ")";
    return nullptr;
}

}  // namespace skelvor
