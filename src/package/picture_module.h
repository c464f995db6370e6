// Opens the picture module (skelvor-pictures.so) the first time a picture
// needs converting, and keeps it open while the converter lives.
#pragma once

#include <memory>
#include <string>

#include "package/picture_codecs.h"

namespace skelvor {

// The module beside the program (a build tree), else where `make install`
// puts it, relative to the program's folder, else at the installed path.
// The first candidate when none of them exists, so a problem names a file.
std::string default_picture_module();

class PictureModule {
public:
    explicit PictureModule(std::string path) : path_(std::move(path)) {}

    // The module's functions, loaded on the first call; nullptr when the
    // module cannot be loaded, and problem() says why. A program linked
    // with the functions themselves (the tests, the fuzz targets) uses
    // them and opens nothing.
    const PictureCodecs* codecs();
    const std::string& problem() const { return problem_; }

private:
    struct Closer {
        void operator()(void* handle) const;
    };
    std::string path_;
    bool tried_ = false;
    std::unique_ptr<void, Closer> handle_;
    const PictureCodecs* codecs_ = nullptr;
    std::string problem_;
};

}  // namespace skelvor
